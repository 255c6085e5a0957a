// Debug drawing of a physics record: its collision outline and its contact
// history, as GL lines through the entry table. The caller sets up the view
// (and, for the outline, the colour).
#include "K2D/k2dPhysics.h"

#include "qgl/qgl.h"

#include <cmath>

void k2dPhysics::drawCollisionOutline() const
{
   const S32 mode = getCollisionDetection();
   const bool circle = mode == DetectFull || mode == DetectCircle;
   const bool polygon = mode == DetectFull || mode == DetectPolygon;
   const k2dVector& position = getPosition();

   glBegin(GL_LINES);
   if (circle)
   {
      const F32 radius = getCollisionCircleRadius();
      const F32 step = F32(M_PI / 180.0);
      const F32 end = F32(2.0 * M_PI);
      k2dVector previous(position.x, position.y + radius);
      for (F32 angle = step; angle < end; angle += step)
      {
         const k2dVector point(position.x - std::sin(angle) * radius, position.y + std::cos(angle) * radius);
         glVertex2f(previous.x, previous.y);
         glVertex2f(point.x, point.y);
         previous = point;
      }
      glVertex2f(previous.x, previous.y);
      glVertex2f(position.x, position.y + radius);
   }
   if (polygon)
   {
      const Vector<k2dVector>& local = getCollisionPolygon();
      const U32 count = local.size();
      for (U32 i = 0; i < count; i++)
      {
         const k2dVector from = position + local[i].transformedBy(getRotationMatrix());
         const k2dVector to = position + local[(i + 1) % count].transformedBy(getRotationMatrix());
         glVertex2f(from.x, from.y);
         glVertex2f(to.x, to.y);
      }
   }
   glEnd();
}

void k2dPhysics::drawContactHistory()
{
   const Vector<k2dCollisionStatus>& history = getContactHistory();
   if (history.empty())
      return;
   glBegin(GL_LINE_STRIP);
   for (const k2dCollisionStatus& record : history)
   {
      // The colour is given as 255 or 0, which GL clamps to full or none.
      if (record.overlapped)
         glColor3f(255.0f, 0.0f, 0.0f);
      else
         glColor3f(0.0f, 255.0f, 0.0f);
      for (U32 i = 0; i < record.contactCount && i < 2; i++)
         glVertex2f(record.sourceContacts[i].x, record.sourceContacts[i].y);
   }
   glEnd();
}

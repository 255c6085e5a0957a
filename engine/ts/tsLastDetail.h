// BillboardDetail: the pictures of one billboard detail level. The shape
// photographs itself from a ring of directions (rows above and below the
// equator, optionally straight up and down) when its first instance with
// materials is built; the level then draws one square facing the viewer,
// textured with the picture taken nearest to the current view.
#pragma once

#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class GBitmap;
class TextureRef;
class TSShapeInstance;

class BillboardDetail
{
public:
   // The parameters packed in a billboard level's objectDetail word.
   struct Packed
   {
      S32 equatorSteps;
      S32 polarSteps;
      F32 polarAngle;
      S32 detailLevel;
      S32 size;
      bool includePoles;
   };
   static Packed unpack(U32 word);
   // The views and picture pixels all billboard levels of one shape may take
   // together (the packed word allows 16,131 views of 255 x 255 pixels, some
   // ten gigabytes and minutes of rendering); a level past them is refused.
   static constexpr S32 MaxShapeViews = 256;
   static constexpr S64 MaxShapePixels = 4 * 1024 * 1024;
   // The views the packed parameters make.
   static S32 viewCount(const Packed& p);

   BillboardDetail(TSShapeInstance* instance, S32 equatorSteps, S32 polarSteps, F32 polarAngle, bool includePoles,
                   S32 detailLevel, S32 size);
   ~BillboardDetail();

   S32 equatorSteps;
   S32 polarSteps;
   F32 polarAngle;
   bool includePoles;
   Point3F center;
   S32 chosenView = 0;
   F32 rollAngle = 0.0f;
   Vector<GBitmap*> bitmaps;
   Vector<TextureRef*> textures;
   Point3F corners[4];

   // The number of views the parameters make.
   S32 viewCount() const;
   // The view matrix of view i (Rz(z) x Rx(x)).
   MatrixF viewMatrix(S32 view) const;
   // Picks the view for a model-view matrix whose translation is the
   // eye-space centre.
   void chooseView(const MatrixF& modelview);
   void render(F32 alpha);

   BillboardDetail(const BillboardDetail&) = delete;
   BillboardDetail& operator=(const BillboardDetail&) = delete;
};

// The named graph list that the emitter and the effect stream parts both
// carry: a count, each graph's name and stream part, then the selected
// graph's name (if any).
#pragma once

#include "K2D/k2dGraphField.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"

namespace K2D
{
   // No emitter or effect has more graphs than this; an entry takes at least
   // its name's length byte and the graph's tag and version.
   constexpr U32 kMaxStreamGraphs = 1024;
   constexpr U32 kMinGraphBytes = 1 + 4 + 4;

   template <class Record>
   bool writeNamedGraphs(Stream& s, const Vector<Record>& list, const k2dGraphField* selected,
                         const char* selectedName, U32 serialiseId)
   {
      if (!s.write(U32(list.size())))
         return false;
      for (const Record& record : list)
         if (!writeText(s, record.name) || !record.graph->saveStream(s, serialiseId, 0))
            return false;
      return s.write(U8(selected ? 1 : 0)) && (!selected || writeText(s, selectedName));
   }

   // Reads the list into owner's graphs of those names and selects the saved
   // one; an unknown name or a count the stream cannot hold fails with a
   // warning naming className.
   template <class Owner>
   bool readNamedGraphs(const char* className, Owner* owner, Stream& stream, StreamReader& in, k2dSceneGraph* graph,
                        Vector<k2dSceneObject*>& references, bool copy)
   {
      const U32 graphCount = in.u32();
      if (!in.ok())
         return false;
      if (graphCount > kMaxStreamGraphs || U64(graphCount) * kMinGraphBytes > in.remaining())
      {
         Con::warn("%s::loadStream() - Invalid Graph Count (%u)!", className, graphCount);
         return false;
      }
      char text[256];
      for (U32 i = 0; i < graphCount; i++)
      {
         in.text(text);
         if (!in.ok())
            return false;
         k2dGraphField* field = owner->findGraph(text);
         if (!field)
         {
            Con::warn("%s::loadStream() - Unknown Graph '%s'!", className, text);
            return false;
         }
         if (!field->loadStream(stream, graph, references, copy))
            return false;
      }
      const U8 selected = in.u8();
      if (selected)
         in.text(text);
      if (!in.ok())
         return false;
      if (selected)
         owner->selectGraph(text);
      return true;
   }
}

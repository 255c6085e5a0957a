// Helpers shared by the shape tests: shapes read from bytes in memory and
// sequence files imported from them.
#pragma once

#include "core/memStream.h"
#include "ts/tsShape.h"

#include <memory>
#include <string>

namespace shapetest
{
   struct ShapeDeleter
   {
      void operator()(TSShape* s) const { delete s; }
   };
   typedef std::unique_ptr<TSShape, ShapeDeleter> ShapePtr;

   // The shape of a file's bytes, as the ".qts" create function makes it.
   inline ShapePtr readShape(const std::string& bytes)
   {
      std::string copy = bytes;
      MemStream stream(U32(copy.size()), copy.data(), true, false);
      return ShapePtr(static_cast<TSShape*>(createQtsResource(stream)));
   }

   inline bool importInto(TSShape& shape, const std::string& bytes)
   {
      std::string copy = bytes;
      MemStream stream(U32(copy.size()), copy.data(), true, false);
      return shape.importSequences(stream);
   }
}

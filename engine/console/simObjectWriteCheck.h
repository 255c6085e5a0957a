// Whether an object can be written as object script and read back: every
// field name it would write (and, for sets, its members would write) must
// be a bare identifier.
#pragma once

class SimObject;

// The first field name of object (or of a member of a set) that could not
// be read back as script; null when all can.
const char* unwritableFieldName(SimObject* object);

// Whether an object can be written as object script and read back: every
// field name it would write (and, for sets, its members would write) must
// be a bare identifier, and its blocks may nest at most
// SimTree::MaxWrittenDepth levels.
#pragma once

#include <string>

class SimObject;

// Why object (with what a set of it writes inside it; with selectedOnly,
// only its selected objects) could not be written as script and read back,
// as console text ("field name 'x y' cannot be written as script"); empty
// when it can.
std::string unwritableReason(SimObject* object, bool selectedOnly = false);

// Setting a class field of an object by name from text, the way the engine's
// own code configures controls it creates (a tab page's profile, a form's
// menu bar).
#pragma once

class ConsoleObject;

// Writes text into the class field of that name through the field's console
// type (class fields only, no dynamic fields, no validator, no change
// notice). False when the name is empty, the value null, the object has no
// class or the class has no such field.
bool setClassFieldText(ConsoleObject* object, const char* name, const char* value);

// The one door through which a number a script hands the engine becomes an
// engine value: the arguments of script methods and the texts of persistent
// fields. A float is refused when it is infinite or NaN or lies beyond the
// float range; an integer when it lies beyond its type (a text read as a
// number first, so "1e39" or "nan" given for an integer is refused too).
//
// A method reads every number of its call through one ScriptNumbers, then
// asks ok() before it acts: a call with one bad number is refused whole,
// with one console error, and changes nothing.
//
//    ScriptNumbers numbers("k2dSceneWindow", argv);
//    const F32 zoom = numbers.f32(argv[2]);
//    if (!numbers.ok())
//       return;
//    object->setCurrentCameraZoom(zoom);
#pragma once

#include "platform/types.h"

#include <initializer_list>

class ScriptNumbers
{
public:
   // What a text must hold to be stored: numbers of one kind (or anything,
   // for texts that are no numbers).
   enum Kind
   {
      AnyText = 0,
      Floats = 1,
      Integers = 2,
   };

   // The error names where: "k2dSceneObject::setPosition()" as given, or
   // "<className>::<argv[0]>()" for a method's arguments.
   explicit ScriptNumbers(const char* where);
   ScriptNumbers(const char* className, const char** argv);

   // A float; 0 when refused.
   F32 f32(const char* text);
   // An optional float argument: argv[index] when present, else fallback.
   F32 f32(S32 argc, const char** argv, S32 index, F32 fallback);
   // An integer; 0 when refused.
   S32 s32(const char* text);
   // The unit (blank-separated word) at index of a text as an integer; 0
   // when the text has no such unit, or refused.
   S32 s32Unit(const char* text, U32 index);
   // A network port (Sockets::readPort), refused with "<where> - Invalid
   // port (<text>)!" when the text names none; with offAllowed, -1 (the
   // word for "no port": stop listening) is taken as itself. 0 when
   // refused.
   S32 port(const char* text, bool offAllowed = false);
   // A bit mask: an integer from -2^31 (all bits as a negative int) to
   // 2^32 - 1; 0 when refused.
   U32 mask(const char* text);
   // The unit (blank-separated word) at index of a text as a float; 0 when
   // the text has no such unit.
   F32 unit(const char* text, U32 index);
   // A point or vector from two units of a text ("x y"); missing units are
   // 0. P is any type of two float members x and y.
   template <class P>
   P point(const char* text, U32 first = 0)
   {
      P p;
      p.x = unit(text, first);
      p.y = unit(text, first + 1);
      return p;
   }
   // Every unit of a text that is a number as a whole checked as a float
   // (names and texts pass); false, refused, when one is bad.
   bool floats(const char* text);
   // Every number a text starts a unit with checked as an integer.
   bool integers(const char* text);
   // Every argument from argv[first] on checked with floats(): a method
   // asks this before it reads or acts, so a bad number anywhere in its
   // call refuses it whole.
   bool floatArguments(S32 argc, const char** argv, S32 first);
   // The arguments at the given indices (those present), each checked as
   // an integer: a method asks this first for the arguments it reads as
   // integers.
   bool intArguments(S32 argc, const char** argv, std::initializer_list<S32> indices);

   // Refuses the call with the error of a bad number (a value checked by the
   // caller); false.
   bool refuse();
   // True while no number was refused.
   bool ok() const { return !mRefused; }

   // ---- a field type's reading of its numbers
   // Reads up to most integers from a text, unit after unit (units apart by
   // blanks), each as the number it writes, the value the door checked
   // (strToInt: "1.2e+06" is 1200000, not its leading digit). Reading ends
   // at the end of the text, or at a unit that is no number ("abc", or the
   // rest of "12abc"): what was read stands, and the console says where
   // the reading stopped, naming where ("TypePoint2I"). Returns how many
   // were read.
   static U32 scanInts(const char* where, const char* text, S32* out, U32 most);

   // ---- the checks themselves
   // A text read as a finite float within the float range.
   static bool readFloat(const char* text, F32& out);
   // A text read as an integer (as strtoll reads it) whose value, read as a
   // number, is finite and within S32.
   static bool readInt(const char* text, S32& out);
   // True when every number in the text fits kind.
   static bool textFits(Kind kind, const char* text);
   // The kind of numbers the texts of a console type hold (set by the file
   // that defines the type, at start-up); AnyText for types never set. A
   // field's text whose numbers do not fit its type's kind is refused
   // before anything is stored.
   static void setTypeKind(S32 typeId, Kind kind);
   static Kind typeKind(S32 typeId);
   // The error a refused number prints: "<where> - Invalid value (infinite
   // or NaN)!", or "... (out of range)!" for an integer past an int.
   static void printRefusal(const char* where, bool outOfRange = false);
   static void printRefusal(const char* className, const char* name, bool method, bool outOfRange = false);

private:
   void fail(bool outOfRange = false);

   const char* mWhere = nullptr;
   const char* mClassName = nullptr;
   const char* mMethod = nullptr;
   bool mRefused = false;
};

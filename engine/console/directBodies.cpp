// The direct bodies: function bodies decoded once (directDecoder.cpp) and
// run without the interpreter (CodeBlock::runDirect).
//
// A function body is direct when every instruction that can run in it is
// one of: a local or global variable selected and loaded or stored as a
// number (or changed by an operator), texts copied between variables,
// fields of objects loaded and stored, constants, arithmetic, comparisons,
// conversions between numbers, drops, jumps, the return of a number, of a
// variable, of a field or of a constant text, texts concatenated and
// compared (each step on the string stack itself, as the interpreter's), and
// calls whose arguments are numbers, variables, fields, constant texts or
// concatenations and whose result is taken as a number, stored into a
// variable, dropped, returned or taken by a concatenation (a loop without
// calls, fields or texts is left to the prepared runs). Each
// operation does what its instructions do in the interpreter, on the same
// value stacks and the same variable entries; what a direct body leaves out
// is the dispatch, the string stack frames of its calls, the texts that
// nothing reads (number arguments, and number results that the caller takes
// as numbers) and its frame's by-name table until something else runs (see
// DirectActivation). A callee with a direct body runs directly; a native
// callee is called as the interpreter's Call calls it (see makeNativeCall);
// any other is left to the interpreter from the call on.

#include "console/directBody.h"

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/nativeObjectCheck.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "console/stringStack.h"

using namespace ScriptExec;

const char* CodeBlock::resumeBody(U32 ip, InternedString functionName, Namespace* ns, InternedString packageName)
{
   static const char* const noArguments[1] = {nullptr};
   gResumeBody = true;
   return interpret(ip, functionName, ns, 0, const_cast<const char**>(noArguments), false, packageName, -1);
}

namespace
{
   // The texts of numbers, kept out of line: written inline at each of
   // runDirect's uses, they grow its threaded code and cost the hot
   // operations their registers.
   __attribute__((noinline)) U32 floatText(char* out, F64 value)
   {
      return formatFloatText(out, value);
   }
   __attribute__((noinline)) void writeFloatText(F64 value)
   {
      setFloatText(value);
   }

   // The text of a number as FloatToString writes it into the current
   // string: plain digits where they read back exactly, else "%g".
   inline void numberText(F64 value)
   {
      if (hasExactText(value))
         setIntText(S32(value));
      else
         writeFloatText(value);
   }

   // A direct body running. Its call frame is made only when something
   // other than direct bodies is about to run while it is live (the
   // interpreter resuming a body, which may call anything that reads
   // frames by name): until then its variables live in its slots alone,
   // and no reader of frames can run.
   // (Only the fields are set at a call: slots are cleared as far as the
   // body has locals, numbers and texts written where lazy bits say so.)
   struct DirectActivation
   {
      DirectActivation* below;
      CodeBlock::DirectBody* body;
      CodeBlock* code;
      U32 callIp;            // the call it is making
      VariableTable* frame;  // null until made
      U64 frameStamp;        // set with frame
      // Parameters given numbers and not bound to entries yet (one bit per
      // local: the number is in numbers, as the entry's float view would
      // read): an entry is made only when something needs one (a store, a
      // text, the frame). Never set while the activation has a frame.
      U64 lazy;
      // The same for parameters given texts by a direct caller (a constant,
      // or the text of one of its own locals, which nothing changes until
      // the frames are made or the call returns).
      U64 lazyText;
      // Some slot holds an entry (made by the call or since).
      bool hasEntries;
      // The call it runs (read back from here once the body runs: the
      // threaded code keeps its registers for the value stacks); its
      // function's name and namespace are the frame's.
      DirectCall* call;
      VariableEntry* slots[MaxDirectLocals];
      F64 numbers[MaxDirectLocals];
      const char* texts[MaxDirectLocals];
   };
   DirectActivation* gDirectTop = nullptr;

   // A local's entry for a run: one its body kept from an earlier run, or
   // a new one.
   inline VariableEntry* takeEntry(CodeBlock::DirectBody& body, InternedString name)
   {
      if (!body.spareCount)
         return VariableEntry::create(name);
      VariableEntry* const entry = body.spare[--body.spareCount];
      entry->name = name;
      return entry;
   }

   // Binds a parameter still held as a number to an entry of its own,
   // holding that number as the binding at the call would have.
   __attribute__((noinline)) VariableEntry* bindLazyLocal(DirectActivation& a, U32 index)
   {
      CodeBlock::DirectBody& body = *a.body;
      VariableEntry* const entry = takeEntry(body, body.locals[index]);
      if (a.lazy & (U64(1) << index))
         entry->setNumberKeepingBuffer(F32(a.numbers[index]));
      else
         entry->setStringValue(a.texts[index]);
      a.slots[index] = entry;
      a.hasEntries = true;
      a.lazy &= ~(U64(1) << index);
      a.lazyText &= ~(U64(1) << index);
      return entry;
   }

   // Makes the frames of the frameless activations on top, oldest first:
   // each gets the variables its slots hold, as the interpreter's frame
   // would hold them.
   void makeDirectFrames(DirectActivation* a)
   {
      if (!a || a->frame)
         return;
      makeDirectFrames(a->below);
      for (U32 i = 0; a->lazy | a->lazyText; i++)
         if ((a->lazy | a->lazyText) & (U64(1) << i))
            bindLazyLocal(*a, i);
      gEvalState.pushFrame(a->call->functionName, a->call->ns);
      VariableTable* frame = gEvalState.topFrame();
      frame->code = a->code;
      frame->ip = a->callIp;
      for (U32 i = 0; i < a->body->locals.size(); i++)
         if (a->slots[i])
            frame->adopt(a->slots[i]);
      a->frame = frame;
      a->frameStamp = frame->hash ? frame->hash->stamp : 0;
   }

   // The variable of a direct body's local that its slot does not hold
   // yet: made when asked, else looked up by name in its frame (when it has
   // one); an undefined one is warned of as the interpreter's select does
   // (unless quiet: the interpreter will select it itself).
   __attribute__((noinline)) VariableEntry* findDirectLocal(DirectActivation& a, U32 index, bool create,
                                                            bool quiet = false)
   {
      if ((a.lazy | a.lazyText) & (U64(1) << index))
         return bindLazyLocal(a, index);
      InternedString name = a.body->locals[index];
      VariableEntry* entry;
      if (a.frame)
         entry = create ? a.frame->add(name) : a.frame->find(name);
      else
         entry = create ? VariableEntry::create(name) : nullptr;
      a.slots[index] = entry;
      if (entry)
         a.hasEntries = true;
      if (!entry && gConWarnUndefinedVariables && !quiet)
         Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s", name);
      return entry;
   }

   // A local's value as an argument, as LoadVariableString + PushString
   // give it: a number whose text reads back exactly, or its text.
   // A float variable's value as an argument.
   __attribute__((always_inline)) inline void floatArgument(F64 value, DirectArg& arg)
   {
      if (hasExactText(value))
      {
         arg.isNumber = true;
         arg.number = value;
         return;
      }
      arg.isNumber = false;
      floatText(arg.buffer, value);
      arg.text = arg.buffer;
   }

   __attribute__((always_inline)) inline void localArgument(VariableEntry* entry, DirectArg& arg)
   {
      arg.isNumber = false;
      if (!entry)
      {
         arg.text = "";
         return;
      }
      if (entry->kind == VariableEntry::KindString)
      {
         arg.text = entry->sval;
         return;
      }
      if (entry->kind == VariableEntry::KindInt)
      {
         const S32 value = S32(entry->ival);
         if (hasExactText(value))
         {
            arg.isNumber = true;
            arg.number = F64(value);
            return;
         }
         arg.buffer[ScriptStringStack::formatInt(arg.buffer, value)] = 0;
         arg.text = arg.buffer;
         return;
      }
      if (entry->kind == VariableEntry::KindFloat)
      {
         floatArgument(F64(entry->fval), arg);
         return;
      }
      arg.text = entry->getStringValue();
   }

   // A variable's text made the current string, as LoadVariableString
   // makes it ("" when it is undefined).
   __attribute__((noinline)) void variableText(VariableEntry* entry)
   {
      if (!entry)
         gStringStack.setStringValue("");
      else if (entry->kind == VariableEntry::KindString)
         gStringStack.setStringValueN(entry->sval, entry->length);
      else if (entry->kind == VariableEntry::KindInt)
         setIntText(S32(entry->ival));
      else if (entry->kind == VariableEntry::KindFloat)
         numberText(F64(entry->fval));
      else
         gStringStack.setStringValue(entry->getStringValue());
   }

   // The number a variable holds as a number (-1 when it holds none): an
   // object id held that way is remembered by call and field sites.
   inline F64 heldNumber(VariableEntry* entry)
   {
      if (!entry)
         return -1.0;
      if (entry->kind == VariableEntry::KindFloat)
         return F64(entry->getFloatValue());
      if (entry->kind == VariableEntry::KindInt)
         return F64(S32(entry->getIntValue()));
      return -1.0;
   }

   // The entry of a body's global, as the interpreter's select finds it
   // (through the same kind of slot, valid while the global table's stamp
   // is the same: the table may change, lose or gain entries, or bind one,
   // whenever a callee runs); null when it is missing and not made, warned
   // of as the select does (unless quiet: the interpreter will select it
   // itself).
   inline VariableEntry* cachedGlobal(DirectGlobal& global)
   {
      const VariableHash* const hash = gEvalState.globalVars.hash;
      return hash && global.slot.stamp == hash->stamp && global.slot.entry->name == global.name ? global.slot.entry
                                                                                               : nullptr;
   }
   __attribute__((noinline)) VariableEntry* findGlobal(DirectGlobal& global, bool create, bool quiet = false)
   {
      VariableEntry* const entry = lookupVariable(&global.slot, &gEvalState.globalVars, global.name, create);
      if (!entry && gConWarnUndefinedVariables && !quiet)
         Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s", global.name);
      return entry;
   }

   // The entry of a field site's global receiver (site.global), found as
   // the interpreter's select finds it (warned of unless quiet).
   inline VariableEntry* receiverGlobal(CodeBlock::DirectBody& body, const DirectFieldSite& site, bool quiet)
   {
      DirectGlobal& global = body.globals[site.global - 1];
      VariableEntry* const entry = cachedGlobal(global);
      return entry ? entry : findGlobal(global, (site.flags & DirectCreate) != 0, quiet);
   }

   // Whether a method call's receiver or an argument is a global bound to
   // C data (its text is made in the shared result space, which the next
   // one's would overwrite): the interpreter makes such a call.
   __attribute__((noinline)) bool boundGlobalArgument(CodeBlock::DirectBody& body, const DirectSite& site)
   {
      for (U32 i = 0; i < site.argc; i++)
      {
         const DirectArgSpec& spec = body.specs[site.firstSpec + i];
         if (!spec.global)
            continue;
         DirectGlobal& global = body.globals[spec.global - 1];
         VariableEntry* entry = cachedGlobal(global);
         if (!entry)
            entry = findGlobal(global, (spec.flags & DirectCreate) != 0, true);
         if (entry && entry->isBound())
            return true;
      }
      return false;
   }

   // Whether a number is an id a site remembers by its number: a whole
   // number from 1 to under a million, whose text is its plain digits.
   inline bool isRememberedId(F64 value)
   {
      return value >= 1.0 && value < 1e6 && F64(U64(value)) == value;
   }

   // The id a text of plain digits gives (no sign, no leading zero, under a
   // million: the text an id held as a number has); -1 for any other text.
   inline F64 idOfText(const char* text)
   {
      if (!text || text[0] < '1' || text[0] > '9')
         return -1.0;
      U32 value = 0;
      U32 i = 0;
      for (; text[i] >= '0' && text[i] <= '9'; i++)
      {
         if (i == 6)
            return -1.0;
         value = value * 10 + U32(text[i] - '0');
      }
      return text[i] ? -1.0 : F64(value);
   }

   // The text of an argument (a method call's receiver).
   const char* argumentText(DirectArg& arg)
   {
      if (!arg.isNumber)
         return arg.text;
      arg.buffer[ScriptStringStack::formatInt(arg.buffer, S64(arg.number))] = 0;
      return arg.buffer;
   }

   // What the current string holds where a direct body has left it
   // unwritten: the interpreter's instructions would have written it, and a
   // bare return gives it (written by a bare return, before the interpreter
   // takes over, and before a callee that may return it runs).
   struct PendingText
   {
      enum : U8
      {
         Written,   // the current string holds it
         Float,     // "%g" of number
         Int,       // "%d" of number
         Text,      // text
      };
      U8 kind = Written;
      F64 number = 0.0;
      const char* text = nullptr;

      void write()
      {
         if (kind == Float)
            writeFloatText(number);
         else if (kind == Int)
            setIntText(S32(number));
         else if (kind == Text)
            gStringStack.setStringValue(text);
         kind = Written;
      }
      void set(U8 k, F64 value)
      {
         kind = k;
         number = value;
      }
   };

   // Inside an argument list the interpreter's current string is the
   // argument's own, above the caller's: while this lives, a text made in
   // the result space (a bound global's, a field of a class) leaves the
   // caller's current string as it was there.
   struct ArgumentScratch
   {
      U32 start, length;
      ArgumentScratch() : start(gStringStack.start), length(gStringStack.len)
      {
         gStringStack.start += length + 1 + ScriptStringStack::ResultSpace;
         gStringStack.len = 0;
      }
      ~ArgumentScratch()
      {
         gStringStack.start = start;
         gStringStack.len = length;
      }
   };

   // A global's float and integer views (0 when it is missing). A global
   // bound to C data is read through its text, made in the result space:
   // over the current string, as the interpreter makes it (the text left
   // pending is written first), or inside an argument list above it.
   __attribute__((noinline)) F64 boundFloat(VariableEntry* entry, PendingText& pending, bool inArgs)
   {
      if (inArgs)
      {
         ArgumentScratch scratch;
         return F64(entry->getFloatValue());
      }
      pending.write();
      return F64(entry->getFloatValue());
   }
   __attribute__((noinline)) S64 boundInt(VariableEntry* entry, PendingText& pending, bool inArgs)
   {
      if (inArgs)
      {
         ArgumentScratch scratch;
         return S64(S32(entry->getIntValue()));
      }
      pending.write();
      return S64(S32(entry->getIntValue()));
   }
   inline F64 globalFloat(VariableEntry* entry, PendingText& pending, bool inArgs = false)
   {
      if (!entry)
         return 0.0;
      return entry->kind < 0 ? F64(entry->getFloatValue()) : boundFloat(entry, pending, inArgs);
   }
   inline S64 globalInt(VariableEntry* entry, PendingText& pending, bool inArgs = false)
   {
      if (!entry)
         return 0;
      return entry->kind < 0 ? S64(S32(entry->getIntValue())) : boundInt(entry, pending, inArgs);
   }

   // The object a field site's receiver names, as SelectObject finds it by
   // the receiver's text (which is left pending as the current string).
   // An object id held as a number is found through the site's slots
   // without its text.
   SimObject* fieldReceiver(DirectFieldSite& site, VariableEntry* entry, PendingText& pending, U64 tableStamp)
   {
      if (site.text)
      {
         pending.kind = PendingText::Text;
         pending.text = site.text;
         return lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2], site.text);
      }
      if (entry && (entry->kind == VariableEntry::KindFloat || entry->kind == VariableEntry::KindInt))
      {
         const bool isInt = entry->kind == VariableEntry::KindInt;
         const F64 value = isInt ? F64(S32(entry->ival)) : F64(entry->fval);
         pending.set(isInt ? PendingText::Int : PendingText::Float, value);
         DirectArg arg;
         localArgument(entry, arg);
         SimObject* object =
            lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2], argumentText(arg));
         // An id of digits alone is remembered by its number.
         if (isRememberedId(value))
         {
            site.lastId = value;
            site.lastStamp = tableStamp;
            site.lastObject = object;
         }
         return object;
      }
      pending.kind = PendingText::Written;
      gStringStack.setStringValue(entry ? entry->getStringValue() : "");
      return lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2],
                              gStringStack.getStringValue());
   }

   // A method call's receiver read from a field (`%o.f.m()`), as the
   // interpreter's instructions give it: the field's value (a number whose
   // text reads back exactly, or its text copied: the callee may change the
   // field; an id's text goes as the number, which reads the same), and the
   // object that value names (found through the call site's slots, an id
   // by the number while no id or name table changed). Returns false, having
   // changed nothing a script sees, when the interpreter must make the call
   // instead: an undefined local, no object, or no dynamic field of that
   // name (a field of the class, none made yet), or a text too long here.
   __attribute__((noinline)) bool fieldCallReceiver(DirectActivation& a, DirectSite& call, DirectFieldSite& site,
                                                    U64 tableNow, DirectArg& receiver, SimObject*& object)
   {
      SimObject* fieldObject;
      if (site.isLocal)
      {
         // (Looked up quietly: the interpreter warns of an undefined one.)
         VariableEntry* entry = a.slots[site.local];
         F64 held;
         if (!entry && (a.lazy & (U64(1) << site.local)))
            held = a.numbers[site.local];
         else
         {
            if (!entry && !(entry = findDirectLocal(a, site.local, (site.flags & DirectCreate) != 0, true)))
               return false;
            held = entry->kind == VariableEntry::KindString ? idOfText(entry->sval) : heldNumber(entry);
         }
         if (site.lastStamp == tableNow && held == site.lastId)
            fieldObject = site.lastObject;
         else
         {
            DirectArg text;
            if (entry)
               localArgument(entry, text);
            else
               floatArgument(held, text);
            fieldObject = lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2],
                                           argumentText(text));
            if (text.isNumber)
               held = text.number;
            if (isRememberedId(held))
            {
               site.lastId = held;
               site.lastStamp = tableNow;
               site.lastObject = fieldObject;
            }
         }
      }
      else if (site.global)
      {
         // (A missing one is warned of by the interpreter; a bound one's
         // text is made in the shared result space: the interpreter reads
         // it.)
         VariableEntry* const entry = receiverGlobal(*a.body, site, true);
         if (!entry || entry->isBound())
            return false;
         DirectArg text;
         localArgument(entry, text);
         fieldObject =
            lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2], argumentText(text));
      }
      else
         fieldObject = lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2], site.text);
      DynamicFieldEntry* const field = fieldObject ? siteField(&site.entry, fieldObject, site.field) : nullptr;
      if (!field)
         return false;
      const bool plain = field->numberState == DynamicFieldEntry::PlainNumber;
      const char* const text = plain ? nullptr : field->text();
      const F64 id = plain ? field->number : idOfText(text);
      if (plain || id >= 1.0)
      {
         floatArgument(id, receiver);
         if (receiver.isNumber && call.lastIdStamp == tableNow && id == call.lastId)
         {
            object = call.lastIdObject;
            return true;
         }
         object = lookupCallObject(&call.receiver[0], &call.receiver[1], &call.receiver[2], argumentText(receiver));
         if (receiver.isNumber && isRememberedId(id))
         {
            call.lastId = id;
            call.lastIdStamp = tableNow;
            call.lastIdObject = object;
         }
         return true;
      }
      const U32 length = U32(strLength(text));
      if (length >= sizeof(receiver.buffer))
         return false;
      memCopy(receiver.buffer, text, length + 1);
      receiver.isNumber = false;
      receiver.text = receiver.buffer;
      object = lookupCallObject(&call.receiver[0], &call.receiver[1], &call.receiver[2], receiver.text);
      return true;
   }

   // An indexed field's load (site, DirectFieldIndexLoadFloat / Int), as
   // the interpreter's instructions do it: the index's text (number: the
   // number on the stack for IndexFloat / IndexInt), the receiver's object,
   // then getFieldText with that index read as a number; the current
   // string is left as the index's text. Returns false, having changed
   // nothing a script sees, when the interpreter must do it instead: the
   // name is a field of the object's class, or too long for here.
   __attribute__((noinline)) bool loadIndexedField(DirectActivation& a, DirectFieldSite& site, PendingText& pending,
                                                   U64 tableStamp, F64 number, bool isInt, F64* floatValue,
                                                   S64* intValue)
   {
      // The locals are looked up quietly: the interpreter warns of an
      // undefined one itself when it takes over.
      VariableEntry* indexEntry = nullptr;
      bool indexUndefined = false;
      DirectArg index;
      index.isNumber = false;
      switch (site.indexKind)
      {
      case IndexLocal:
         indexEntry = a.slots[site.indexLocal];
         if (!indexEntry)
         {
            indexEntry = findDirectLocal(a, site.indexLocal, (site.indexFlags & DirectCreate) != 0, true);
            indexUndefined = !indexEntry;
         }
         localArgument(indexEntry, index);
         break;
      case IndexFloat:
         floatText(index.buffer, number);
         index.text = index.buffer;
         break;
      case IndexInt:
         index.buffer[ScriptStringStack::formatInt(index.buffer, S32(number))] = 0;
         index.text = index.buffer;
         break;
      default:
         index.text = site.indexText;
         break;
      }
      VariableEntry* receiverEntry = nullptr;
      bool receiverUndefined = false;
      if (site.isLocal)
      {
         receiverEntry = a.slots[site.local];
         if (!receiverEntry)
         {
            receiverEntry = findDirectLocal(a, site.local, (site.flags & DirectCreate) != 0, true);
            receiverUndefined = !receiverEntry;
         }
      }
      else if (site.global)
      {
         receiverEntry = receiverGlobal(*a.body, site, true);
         receiverUndefined = !receiverEntry;
         // (A bound one's text is made over the current string: the
         // interpreter reads it.)
         if (receiverEntry && receiverEntry->isBound())
            return false;
      }
      SimObject* object;
      if (site.lastStamp == tableStamp && heldNumber(receiverEntry) == site.lastId)
         object = site.lastObject;
      else
         object = fieldReceiver(site, receiverEntry, pending, tableStamp);
      const char* indexText = argumentText(index);
      const U32 indexLength = U32(strLength(indexText));

      DynamicFieldTable* table = nullptr;
      if (object)
      {
         const U32 flags = object->getFlags();
         table = (flags & SimObject::ModDynamicFields) ? object->getFieldDictionary() : nullptr;
         if (flags & SimObject::ModStaticFields)
         {
            // A field of the class is read by the interpreter (its
            // elements are the class's own).
            const U64 known = object->getFieldDictionary() && !gDynamicFieldCountWrapped
                                 ? U64(object->getFieldDictionary()->changeCount())
                                 : 0;
            if (!known || site.entry.stamp != known)
            {
               if (object->findField(site.field))
                  return false;
               site.entry.stamp = known;
            }
         }
      }
      char name[256];
      if (table && site.fieldLength + indexLength >= sizeof(name))
         return false;

      if (gConWarnUndefinedVariables)
      {
         if (indexUndefined)
            Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s",
                            a.body->locals[site.indexLocal]);
         if (receiverUndefined)
            Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s",
                            site.global ? a.body->globals[site.global - 1].name : a.body->locals[site.local]);
      }
      DynamicFieldEntry* field = nullptr;
      if (table)
      {
         // A name never interned is no field's.
         memCopy(name, site.field, site.fieldLength);
         memCopy(name + site.fieldLength, indexText, indexLength + 1);
         InternedString interned = gStringTable->find(name);
         field = interned ? table->find(interned) : nullptr;
      }
      if (isInt)
         *intValue = field ? S64(field->wordValue()) : 0;
      else
         *floatValue = field ? field->floatValue() : 0.0;

      // The current string: the index's text.
      if (site.indexKind == IndexFloat)
         pending.set(PendingText::Float, number);
      else if (site.indexKind == IndexInt || index.isNumber)
         pending.set(PendingText::Int, site.indexKind == IndexInt ? number : index.number);
      else if (site.indexKind == IndexText)
      {
         pending.kind = PendingText::Text;
         pending.text = site.indexText;
      }
      else
      {
         gStringStack.setStringValue(indexText);
         pending.kind = PendingText::Written;
      }
      return true;
   }

   // A store into an indexed field (DirectFieldIndexStore), as the
   // interpreter's instructions do it: the index's text, the receiver's
   // object, then setFieldText with the index (cut as SelectFieldArray
   // cuts it) and the value's text.
   // The caller leaves the value's text as the current string. Returns
   // false, having changed nothing a script sees, when the interpreter must
   // do it instead: an undefined local or global warned of, a bound global
   // receiver, a field of the object's class by that name, or an empty
   // index.
   __attribute__((noinline)) bool storeIndexedField(DirectActivation& a, DirectFieldSite& site, PendingText& pending,
                                                    U64 tableStamp, const char* valueText)
   {
      VariableEntry* indexEntry = nullptr;
      bool undefined = false;
      DirectArg index;
      index.isNumber = false;
      if (site.indexKind == IndexLocal)
      {
         indexEntry = a.slots[site.indexLocal];
         if (!indexEntry)
         {
            indexEntry = findDirectLocal(a, site.indexLocal, (site.indexFlags & DirectCreate) != 0, true);
            undefined = !indexEntry;
         }
         localArgument(indexEntry, index);
      }
      else
         index.text = site.indexText;
      VariableEntry* receiverEntry = nullptr;
      if (site.isLocal)
      {
         receiverEntry = a.slots[site.local];
         if (!receiverEntry)
         {
            receiverEntry = findDirectLocal(a, site.local, (site.flags & DirectCreate) != 0, true);
            undefined = undefined || !receiverEntry;
         }
      }
      else if (site.global)
      {
         receiverEntry = receiverGlobal(*a.body, site, true);
         undefined = undefined || !receiverEntry;
         if (receiverEntry && receiverEntry->isBound())
            return false;
      }
      if (undefined && gConWarnUndefinedVariables)
         return false;
      SimObject* object;
      if (site.lastStamp == tableStamp && heldNumber(receiverEntry) == site.lastId)
         object = site.lastObject;
      else
         object = fieldReceiver(site, receiverEntry, pending, tableStamp);
      if (!object)
         return true;
      if ((object->getFlags() & SimObject::ModStaticFields) && object->findField(site.field))
         return false;
      const char* indexText = argumentText(index);
      char cut[FieldIndexSize];
      const U32 length = cutFieldIndex(cut, indexText);
      // (An empty index names the field itself, which the interpreter
      // stores through its site: a number kept as the number.)
      if (!length)
         return false;
      object->setFieldText(site.field, cut, valueText);
      return true;
   }

   // The object of a field site read inside an argument list, as the
   // interpreter's select finds it there (an id held as a number is
   // remembered by its number): nothing here touches the current string,
   // which there is the argument's own, not the caller's.
   SimObject* argumentFieldObject(DirectActivation& a, DirectFieldSite& site, U64 tableStamp)
   {
      VariableEntry* entry = nullptr;
      F64 held = -1.0;
      bool lazyNumber = false;
      if (site.isLocal)
      {
         entry = a.slots[site.local];
         if (entry)
            held = heldNumber(entry);
         else if (a.lazy & (U64(1) << site.local))
         {
            held = a.numbers[site.local];
            lazyNumber = true;
         }
         else
         {
            entry = findDirectLocal(a, site.local, (site.flags & DirectCreate) != 0);
            held = heldNumber(entry);
         }
         if (site.lastStamp == tableStamp && held == site.lastId)
            return site.lastObject;
      }
      else if (site.global)
      {
         entry = receiverGlobal(*a.body, site, false);
         held = heldNumber(entry);
         if (site.lastStamp == tableStamp && held == site.lastId)
            return site.lastObject;
         if (entry && entry->isBound())
         {
            // Its text is made in the result space: above the caller's
            // current string, as in the interpreter's argument list.
            ArgumentScratch scratch;
            return lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2],
                                    entry->getStringValue());
         }
      }
      DirectArg text;
      text.isNumber = false;
      text.text = site.text;
      if (lazyNumber)
         floatArgument(held, text);
      else if (site.isLocal || site.global)
         localArgument(entry, text);
      SimObject* const object =
         lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2], argumentText(text));
      if ((site.isLocal || site.global) && isRememberedId(held))
      {
         site.lastId = held;
         site.lastStamp = tableStamp;
         site.lastObject = object;
      }
      return object;
   }

   // A field's load inside an argument list (site, DirectFieldArgLoadFloat
   // / Int), as the interpreter's instructions do it there: a dynamic field
   // through the site's slot, anything else (a field of the class, one not
   // made yet) from its text as the interpreter reads it; no object reads
   // 0.
   __attribute__((noinline)) void loadArgumentField(DirectActivation& a, DirectFieldSite& site, U64 tableStamp,
                                                    bool isInt, F64* floatValue, S64* intValue)
   {
      *floatValue = 0.0;
      *intValue = 0;
      SimObject* const object = argumentFieldObject(a, site, tableStamp);
      if (!object)
         return;
      if (DynamicFieldEntry* const field = siteField(&site.entry, object, site.field))
      {
         if (isInt)
            *intValue = S64(field->wordValue());
         else
            *floatValue = field->floatValue();
         return;
      }
      ArgumentScratch scratch;
      const char* const text = object->getFieldText(site.field, nullptr);
      if (isInt)
         *intValue = S64(textToWord(text));
      else
         *floatValue = textToFloat(text);
   }

   // The entry of a global array's element (site: the array's name as its
   // field, the index's text: see DirectArrayLoadFloat), as the
   // interpreter's instructions find it: the index's text (an undefined
   // local warned of), the name made of the two (the current string after
   // them; inside an argument list that is the argument's own, left
   // alone), interned, and looked up through the site's slot (made by a
   // store or operator assignment: site.flags); a missing one warned of.
   __attribute__((noinline)) VariableEntry* arrayElement(DirectActivation& a, DirectFieldSite& site,
                                                         PendingText& pending, bool inArgs)
   {
      DirectArg index;
      index.isNumber = false;
      index.text = site.indexText;
      if (site.indexKind == IndexLocal)
      {
         VariableEntry* entry = a.slots[site.indexLocal];
         if (!entry)
            entry = findDirectLocal(a, site.indexLocal, (site.indexFlags & DirectCreate) != 0);
         localArgument(entry, index);
      }
      const char* const indexText = argumentText(index);
      const U32 indexLength = U32(strLength(indexText));
      // A second index (`$grid[%x, %y]`), joined by '_'.
      DirectArg second;
      second.isNumber = false;
      second.text = site.text;
      if (site.isLocal)
      {
         VariableEntry* entry = a.slots[site.local];
         if (!entry)
            entry = findDirectLocal(a, site.local, false);
         localArgument(entry, second);
      }
      const bool hasSecond = site.isLocal || site.text;
      const char* const secondText = hasSecond ? argumentText(second) : "";
      const U32 secondLength = hasSecond ? U32(strLength(secondText)) + 1 : 0;
      const U32 length = site.fieldLength + indexLength + secondLength;
      char local[256];
      char* const name = length < sizeof(local) ? local : static_cast<char*>(V_ALLOC(length + 1));
      memCopy(name, site.field, site.fieldLength);
      memCopy(name + site.fieldLength, indexText, indexLength + 1);
      if (hasSecond)
      {
         name[site.fieldLength + indexLength] = '_';
         memCopy(name + site.fieldLength + indexLength + 1, secondText, secondLength);
      }
      const InternedString interned = gStringTable->intern(name);
      if (!inArgs)
      {
         pending.kind = PendingText::Written;
         gStringStack.setStringValueN(name, length);
      }
      if (name != local)
         V_FREE(name);
      VariableEntry* const entry =
         lookupVariable(&site.entry, &gEvalState.globalVars, interned, (site.flags & DirectCreate) != 0);
      if (!entry && gConWarnUndefinedVariables)
         Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s", interned);
      return entry;
   }

   // Texts of fields of the class too long for an argument's buffer, kept
   // until the callee has bound them (a call with field arguments binds
   // its texts at once, in bindParameters, which frees them then; one its
   // callee had no parameter for goes with the next one).
   char* gSpilledArguments[ScriptStringStack::MaxArgs];
   U32 gSpilledCount = 0;
   void spillArgument(U32 i, const char* text, U32 length, DirectArg& arg);
   __attribute__((noinline)) void freeSpilledArguments()
   {
      for (U32 i = 0; i < ScriptStringStack::MaxArgs; i++)
         if (gSpilledArguments[i])
         {
            V_FREE(gSpilledArguments[i]);
            gSpilledArguments[i] = nullptr;
         }
      gSpilledCount = 0;
   }

   // A field's text as an argument (argument i: LoadFieldString +
   // PushString inside the argument list), as the interpreter gives it: a
   // plain number as the number, a dynamic field's own text (bound at the
   // call, before anything can change it), or the text of a field of the
   // class copied; "" without an object.
   __attribute__((noinline)) void argumentFieldText(DirectActivation& a, DirectFieldSite& site, U64 tableStamp,
                                                    U32 i, DirectArg& arg)
   {
      arg.isNumber = false;
      arg.text = "";
      SimObject* const object = argumentFieldObject(a, site, tableStamp);
      if (!object)
         return;
      if (DynamicFieldEntry* const field = siteField(&site.entry, object, site.field))
      {
         // (A number whose text reads back exactly goes as the number, and
         // so does a text of plain digits: it reads the same.)
         const bool plain = field->numberState == DynamicFieldEntry::PlainNumber;
         const F64 number = plain ? field->number : idOfText(field->text());
         if (plain ? hasExactText(number) : number >= 1.0)
         {
            arg.isNumber = true;
            arg.number = number;
         }
         else
            arg.text = field->text();
         return;
      }
      ArgumentScratch scratch;
      const char* const text = object->getFieldText(site.field, nullptr);
      const U32 length = U32(strLength(text));
      if (length < sizeof(arg.buffer))
      {
         memCopy(arg.buffer, text, length + 1);
         arg.text = arg.buffer;
         return;
      }
      spillArgument(i, text, length, arg);
   }

   // A text of length characters as argument i, in a spill buffer kept
   // until the callee binds it.
   __attribute__((noinline)) void spillArgument(U32 i, const char* text, U32 length, DirectArg& arg)
   {
      // (One left by an earlier call was bound by its callee already.)
      if (gSpilledArguments[i])
         V_FREE(gSpilledArguments[i]);
      gSpilledArguments[i] = static_cast<char*>(V_ALLOC(length + 1));
      gSpilledCount++;
      memCopy(gSpilledArguments[i], text, length + 1);
      arg.text = gSpilledArguments[i];
   }

   // The result of a method call's receiver's call (TakeReceiver), kept as
   // the next call's receiver: the number, or its text copied (the call ran
   // above the caller's current string, as in the interpreter's argument
   // list; the string stack is put back to where it was: start, length).
   __attribute__((noinline)) void keepReceiver(const DirectCall& inner, U32 start, U32 length)
   {
      DirectArg& receiver = gDirectArgs[0];
      receiver.isNumber = inner.isNumber;
      if (inner.isNumber)
         receiver.number = inner.number;
      else
      {
         const char* const text = gStringStack.getStringValue();
         const U32 textLength = U32(strLength(text));
         if (textLength < sizeof(receiver.buffer))
         {
            memCopy(receiver.buffer, text, textLength + 1);
            receiver.text = receiver.buffer;
         }
         else
            spillArgument(0, text, textLength, receiver);
      }
      gStringStack.start = start;
      gStringStack.len = length;
   }

   // An argument made of texts being made above the caller's current string
   // (from DirectTextArgBegin to DirectTextArg: no call runs in between, so
   // one at a time): where that string was, and the strings saved then.
   struct TextArgument
   {
      bool open;
      U32 start, length, saves;
   };
   TextArgument gTextArgument = {};

   // The current string as argument i (a text made by concatenation): copied
   // into the argument's buffer, or spilled when longer.
   __attribute__((noinline)) void textArgument(U32 i, DirectArg& arg)
   {
      const U32 length = gStringStack.len;
      arg.isNumber = false;
      if (length < sizeof(arg.buffer))
      {
         memCopy(arg.buffer, gStringStack.getStringValue(), length + 1);
         arg.text = arg.buffer;
         return;
      }
      spillArgument(i, gStringStack.getStringValue(), length, arg);
   }

   // The interpreter makes the method call whose receiver a call gave: its
   // frame is opened and the receiver made the current string, as its
   // instructions leave them before the receiver's PushString.
   __attribute__((noinline)) void handOverReceiver(PendingText& pending)
   {
      pending.write();
      gStringStack.pushFrame();
      gStringStack.setStringValue(argumentText(gDirectArgs[0]));
   }

   // What a native callee gave: a number (an int or bool result, or a
   // float one) whose text is unwritten, or the current string.
   struct NativeResult
   {
      enum : U8
      {
         Text,
         Int,
         Float,
      };
      U8 kind;
      F64 number;
   };

   // A native call (site, its callee entry, the object the interpreter's
   // Call would have as the running one) made as the interpreter's Call
   // makes it: the arguments pushed in a frame of the string stack above
   // the current string and taken as the string stack's argv (where the
   // interpreter's lie: a script the callee runs and that makes calls of
   // its own rewrites them there as it would from the interpreter; not
   // gDirectArgs, which any direct call rewrites), their texts written,
   // the argument count checked, and the callback's result left as what
   // takes it reads it (caller: the name of the function making the call).
   __attribute__((noinline)) NativeResult callNative(CodeBlock* block, const DirectSite& site, const DirectArgSpec* specs,
                                                     NamespaceEntry* entry, InternedString caller)
   {
      // (A number is pushed as a number, as the interpreter pushes a number
      // expression's or a variable's value; a field's or a call's result as
      // its text: the texts lie where the interpreter's would.)
      gStringStack.pushFrame();
      for (U32 i = 0; i < site.argc; i++)
      {
         DirectArg& arg = gDirectArgs[i];
         const DirectArgSpec& spec = specs[i];
         if (arg.isNumber && !spec.field && !(i == 0 && site.receiverAt))
            gStringStack.pushNumber(arg.number);
         else
         {
            gStringStack.setStringValue(argumentText(arg));
            gStringStack.push();
         }
      }
      if (gSpilledCount)
         freeSpilledArguments();
      S32 argc;
      const char** argv;
      gStringStack.takeArgs(site.functionName, &argc, &argv);
      gStringStack.writeArgumentTexts();
      if (site.callKind == MethodCall && entry->mStaticMethod && argc > 1)
         NamespaceEntry::dropReceiver(&argc, &argv);
      NativeResult result = {NativeResult::Text, 0.0};
      if ((entry->mMinArgs > 0 && argc < entry->mMinArgs) || (entry->mMaxArgs > 0 && argc > entry->mMaxArgs))
      {
         Namespace* entryNs = entry->mNamespace;
         Con::warnOfType(ConsoleTypeScript, "%s: %s::%s - wrong number of arguments.", block->fileLine(site.callIp),
                         entryNs && entryNs->getName() ? entryNs->getName() : "", site.functionName);
         Con::warnOfType(ConsoleTypeScript, "%s: usage: %s", block->fileLine(site.callIp),
                         entry->mUsage ? entry->mUsage : "");
         gStringStack.setStringValue("");
         return result;
      }
      SimObject* const object = gEvalState.thisObject;
      if (!Con::nativeAcceptsObject(entry, object))
      {
         gStringStack.setStringValue(Con::emptyNativeResult(entry));
         return result;
      }
      // A native method whose script deletes its own object: the object is
      // freed when the method has returned.
      SimObject::HandlerGuard guard(object);
      switch (entry->mKind)
      {
      case StringCallbackKind:
      {
         const char* text = entry->cb.mStringCallback(object, argc, argv);
         if (text && gStringStack.isCurrentPosition(text))
            gStringStack.takeInPlaceResult();
         else
            gStringStack.setStringValue(text ? text : "");
         break;
      }
      case IntCallbackKind:
         result.kind = NativeResult::Int;
         result.number = F64(entry->cb.mIntCallback(object, argc, argv));
         break;
      case BoolCallbackKind:
         result.kind = NativeResult::Int;
         result.number = entry->cb.mBoolCallback(object, argc, argv) ? 1.0 : 0.0;
         break;
      case FloatCallbackKind:
         result.kind = NativeResult::Float;
         result.number = F64(entry->cb.mFloatCallback(object, argc, argv));
         break;
      case VoidCallbackKind:
         entry->cb.mVoidCallback(object, argc, argv);
         if (site.take != TakeNone)
            Con::warn("%s: Call to %s in %s uses result of void function call.", block->fileLine(site.callIp),
                      site.functionName, caller ? caller : "");
         gStringStack.setStringValue("");
         break;
      default:
         gStringStack.setStringValue("");
         break;
      }
      return result;
   }

   // A number stored into a field as SaveFieldFloat / SaveFieldInt store
   // it: kept as the number where its text is plain (nothing is stored
   // without an object: field null).
   void storeFieldFloat(DynamicFieldEntry* field, F64 value, PendingText& pending)
   {
      pending.set(PendingText::Float, value);
      if (!field)
         return;
      if (hasPlainText(value))
         field->setPlainNumber(value);
      else
      {
         char text[32];
         floatText(text, value);
         field->setText(text);
      }
   }
   void storeFieldInt(DynamicFieldEntry* field, S32 value, PendingText& pending)
   {
      pending.set(PendingText::Int, F64(value));
      if (!field)
         return;
      if (hasPlainText(F64(value)))
         field->setPlainNumber(F64(value));
      else
      {
         char text[24];
         ScriptStringStack::formatInt(text, value);
         field->setText(text);
      }
   }
}

namespace
{
   // Binds parameters first through bound - 1 of a call (a.call) as
   // runDirect does: a number waits in numbers, a text from a direct caller
   // that the body uses only as a receiver or an argument waits in texts
   // (not an argument's own buffer: the callee's calls rewrite it), and any
   // other text gets an entry. (Each parameter has a local of its own: see
   // the decoder.)
   __attribute__((noinline)) void bindParameters(DirectActivation& a, U32 first, U32 bound)
   {
      CodeBlock::DirectBody& body = *a.body;
      const DirectCall& call = *a.call;
      for (U32 i = first; i < bound; i++)
      {
         const U32 local = U32(body.paramLocal[i]);
         const DirectArg& arg = call.args[i];
         if (arg.isNumber)
         {
            a.numbers[local] = arg.number;
            a.lazy |= U64(1) << local;
            continue;
         }
         if (((body.lazyTextLocals >> local) & 1) && !call.bindTexts && arg.text != arg.buffer)
         {
            a.texts[local] = arg.text;
            a.lazyText |= U64(1) << local;
            continue;
         }
         a.hasEntries = true;
         VariableEntry* const entry = takeEntry(body, body.params[i]);
         entry->setStringValue(arg.text);
         a.slots[local] = entry;
      }
      if (gSpilledCount)
         freeSpilledArguments();
   }

   // What a direct body does after a native call (see makeNativeCall).
   enum : U32
   {
      NativeNext,     // its next operation
      NativeResume,   // the interpreter goes on at resumeIp
      NativeFinish,   // it returns the current string
      NativeUnwind,   // the script stopped
   };

   // A direct body's call of a native callee (site: its callee entry and,
   // for a method, its object), through what takes the result, on the
   // shared value stacks (their tops synced). The callee may read frames
   // by name (eval, a script it runs), make, delete or rename objects,
   // change variables and code, or stop the script: the frames are made
   // first, and nothing remembered is trusted after it (gForeignRuns; the
   // caller forgets its table stamp). form: the body's prepared form, as
   // *current still is unless the block's code changed meanwhile.
   __attribute__((noinline)) U32 makeNativeCall(CodeBlock* block, DirectActivation& activation, DirectSite& site,
                                                NamespaceEntry* calleeEntry, SimObject* calleeObject,
                                                PendingText& pending, bool loop, CodeBlock::PreparedForm* form,
                                                CodeBlock::PreparedForm* const* current, U32& resumeIp)
   {
      CodeBlock::DirectBody& body = *activation.body;
      makeDirectFrames(&activation);
      gForeignRuns++;
      pending.write();
      SimObject* const savedThis = gEvalState.thisObject;
      const SimId savedThisId = savedThis ? savedThis->getId() : 0;
      const U32 removalsBefore = savedThisId ? Sim::removalCount() : 0;
      if (calleeObject)
         gEvalState.thisObject = calleeObject;
      // (A receiver's call runs above the current string: see
      // DirectInvoke's script calls.)
      U32 outerStart = 0, outerLength = 0;
      if (site.take == TakeReceiver)
      {
         outerStart = gStringStack.start;
         outerLength = gStringStack.len;
         gStringStack.start += outerLength + 1 + ScriptStringStack::ResultSpace;
         gStringStack.len = 0;
      }
      const NativeResult result =
         callNative(block, site, body.specs.address() + site.firstSpec, calleeEntry,
                    activation.call->functionName ? activation.call->functionName
                                                  : (loop && activation.frame ? activation.frame->scopeName : nullptr));
      pending.kind = PendingText::Written;
      gEvalState.thisObject =
         savedThisId && Sim::removalCount() != removalsBefore && Sim::findObject(savedThisId) != savedThis
            ? nullptr
            : savedThis;
      // What takes the result: a number for a number take, else the
      // number's text as the interpreter writes it (a receiver keeps an id
      // as its number: it reads the same).
      DirectCall taken;
      taken.isNumber = false;
      taken.number = result.number;
      if (result.kind != NativeResult::Text && site.take > TakeNone && !gAbort)
      {
         if (site.take == TakeReceiver && result.kind == NativeResult::Int && hasExactText(S32(result.number)))
            taken.isNumber = true;
         else if (result.kind == NativeResult::Int)
            setIntText(S32(result.number));
         else
            writeFloatText(result.number);
      }
      if (site.take == TakeReceiver)
         keepReceiver(taken, outerStart, outerLength);
      if (gAbort)
         return NativeUnwind;
      // Entries found stay valid while the frame loses none.
      VariableTable* const frame = activation.frame;
      if (frame && (frame->hash ? frame->hash->stamp : 0) != activation.frameStamp)
      {
         activation.frameStamp = frame->hash ? frame->hash->stamp : 0;
         for (U32 i = 0; i < body.locals.size(); i++)
            activation.slots[i] = nullptr;
      }
      // This block's code changed meanwhile (a breakpoint): the interpreter
      // goes on after what took a number, else from what takes the text.
      bool handOverAfter = false;
      if (form != *current)
      {
         if (site.take == TakeReceiver)
         {
            handOverReceiver(pending);
            resumeIp = site.afterIp;
            return NativeResume;
         }
         if (result.kind == NativeResult::Text || site.take > TakeNone)
         {
            resumeIp = site.afterIp;
            return NativeResume;
         }
         handOverAfter = true;
      }
      switch (site.take)
      {
      case TakeFloat:
      case TakeInt:
      {
         const bool isFloat = site.take == TakeFloat;
         if ((isFloat ? gFloatTop : gIntTop) >= CodeBlock::ValueStackSize)
         {
            Con::error("%s: %s; script stopped.", block->fileLine(site.callIp), "script value stack overflow");
            gAbort = true;
            return NativeUnwind;
         }
         if (isFloat)
            gFloatStack[gFloatTop++] =
               result.kind != NativeResult::Text ? result.number : textToFloat(gStringStack.getStringValue());
         else
            gIntStack[gIntTop++] = result.kind == NativeResult::Int     ? S64(S32(result.number))
                                   : result.kind == NativeResult::Float ? floatToInt(result.number)
                                                                        : S64(textToWord(gStringStack.getStringValue()));
         break;
      }
      case TakeStore:
      {
         VariableEntry* entry = activation.slots[site.local];
         if (!entry)
            entry = findDirectLocal(activation, site.local, true);
         entry->setStringValue(gStringStack.getStringValue());
         break;
      }
      case TakeStoreGlobal:
      {
         DirectGlobal& global = body.globals[site.local];
         VariableEntry* entry = cachedGlobal(global);
         if (!entry)
            entry = findGlobal(global, true);
         entry->setStringValue(gStringStack.getStringValue());
         break;
      }
      case TakeReturn:
         return NativeFinish;
      default:   // TakeNone, TakeReceiver, TakeText (the current string)
         break;
      }
      if (handOverAfter)
      {
         resumeIp = site.afterIp + 1;
         return NativeResume;
      }
      return NativeNext;
   }
}

void CodeBlock::runDirect(DirectBody& body, DirectCall& call)
{
   call.isNumber = false;
   // A loop runs in the interpreter's execution: no call of its own.
   const bool loop = call.loop;
   if (!loop)
   {
      if (gCallDepth >= MaxCallDepth)
      {
         if (!gAbort)
            Con::error("CodeBlock::interpret - more than %d nested script calls (calling %s); script stopped.",
                       S32(MaxCallDepth), call.functionName ? call.functionName : (name ? name : "<input>"));
         gAbort = true;
         gForeignRuns++;
         gStringStack.setStringValue("");
         return;
      }
      gCallDepth++;
      gStringStack.resetFunctionOffset();
   }
   gExecutionSerial++;
   // A direct body of this block running below (a caller, live until this
   // run returns) holds the block and its prepared forms for this run too.
   const bool held = gDirectTop && gDirectTop->code == this;
   if (!held)
   {
      incRefCount();
      mDirectRunning++;
   }
   PreparedForm* const form = mPrepared;

   // (A direct body leaves nothing on the string stack: an interpreter
   // resuming it unwinds what it left itself.)
   const U32 entryIntTop = gIntTop;
   const U32 entryFloatTop = gFloatTop;
   U32 intTop = gIntTop;
   U32 floatTop = gFloatTop;

   DirectActivation activation;
   VariableEntry** const slots = activation.slots;
   F64* const numbers = activation.numbers;
   const char** const texts = activation.texts;
   const U32 localCount = body.locals.size();
   // (Most bodies have a few locals: the first four are cleared at once,
   // the rest in a loop, cheaper than a call of memset.)
   slots[0] = slots[1] = slots[2] = slots[3] = nullptr;
   for (U32 i = 4; i < localCount; i++)
   {
      slots[i] = nullptr;
      __asm__("" : "+r"(i));
   }
   const U32 bound = call.argc < body.params.size() ? call.argc : body.params.size();
   const DirectArg* const args = call.args;
   const S32* const paramLocal = body.paramLocal.address();
   // Parameters given numbers wait in numbers until something needs their
   // entries (exact in single precision, as an entry would hold them), and
   // so do texts from a direct caller that the body uses only as receivers
   // and arguments (not an argument's own buffer: the callee's calls
   // rewrite it); from the first one that needs an entry on, they are
   // bound out of line.
   U64 lazy = 0;
   U64 lazyText = 0;
   U32 given = 0;
   for (; given < bound; given++)
   {
      const U32 local = U32(paramLocal[given]);
      const DirectArg& arg = args[given];
      const U64 bit = U64(1) << local;
      if (arg.isNumber)
      {
         numbers[local] = arg.number;
         lazy |= bit;
      }
      else if ((body.lazyTextLocals & bit) && !call.bindTexts && arg.text != arg.buffer)
      {
         texts[local] = arg.text;
         lazyText |= bit;
      }
      else
         break;
   }
   activation.below = gDirectTop;
   activation.body = &body;
   activation.code = this;
   activation.callIp = 0;
   activation.frame = nullptr;
   activation.lazy = lazy;
   activation.lazyText = lazyText;
   activation.hasEntries = false;
   activation.call = &call;
   if (given < bound)
      bindParameters(activation, given, bound);
   if (loop)
   {
      // Its variables are the frame's.
      activation.frame = gEvalState.topFrame();
      activation.frameStamp = activation.frame && activation.frame->hash ? activation.frame->hash->stamp : 0;
   }
   gDirectTop = &activation;

   CodeBlock* const savedBlock = smCurrentCodeBlock;
   smCurrentCodeBlock = this;
   if (savedBlock != this && name)
   {
      writeGlobal(gConFileVar, name);
      writeGlobal(gConRootVar, modPath);
   }

   const DirectOp* const ops = body.ops.address();
   const DirectOp* o = ops + body.entryOp;
   U32 resumeIp = 0;
   // The call being made (from its begin to its call).
   NamespaceEntry* calleeEntry = nullptr;
   DirectBody* callee = nullptr;
   SimObject* calleeObject = nullptr;
   PendingText pending;
   // The variable a return of a local or a global gives.
   VariableEntry* returned;
   // Sim::tableChangeCount + 1 (changed only by what the body calls), read
   // by the first field operation after the start or a call (0 until then).
   U64 tableStamp = activation.call->tableStamp;

#define D_SYNC() (gIntTop = intTop, gFloatTop = floatTop)
#define D_FAULT(faultIp, what)                                                                        \
   do                                                                                                 \
   {                                                                                                  \
      D_SYNC();                                                                                       \
      Con::error("%s: %s; script stopped.", fileLine(faultIp), what);                                 \
      gAbort = true;                                                                                  \
      goto unwind;                                                                                    \
   } while (0)
#define D_LOCAL(entry, index, create)                                                                 \
   VariableEntry* entry = slots[index];                                                               \
   if (!entry)                                                                                        \
   {                                                                                                  \
      D_SYNC();                                                                                       \
      entry = findDirectLocal(activation, index, (create) != 0);                                      \
   }
   // The float view of a local (0 when undefined): a parameter held as a
   // number is read without its entry (entry stays null then).
#define D_LOCAL_FLOAT(entry, value, index, create)                                                    \
   VariableEntry* entry = slots[index];                                                               \
   F64 value;                                                                                         \
   if (entry)                                                                                         \
      value = F64(entry->getFloatValue());                                                            \
   else if (activation.lazy & (U64(1) << (index)))                                                    \
      value = numbers[index];                                                                         \
   else                                                                                               \
   {                                                                                                  \
      D_SYNC();                                                                                       \
      entry = findDirectLocal(activation, index, (create) != 0);                                      \
      value = entry ? F64(entry->getFloatValue()) : 0.0;                                              \
   }
#define D_PUSH_FLOAT(value)                                                                           \
   do                                                                                                 \
   {                                                                                                  \
      if (floatTop >= ValueStackSize)                                                                 \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      gFloatStack[floatTop++] = (value);                                                              \
   } while (0)
#define D_PUSH_INT(value)                                                                             \
   do                                                                                                 \
   {                                                                                                  \
      if (intTop >= ValueStackSize)                                                                   \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      gIntStack[intTop++] = (value);                                                                  \
   } while (0)

   // The dynamic field of a field site's object: null when there is no
   // object (a load reads 0, a store stores nothing); the interpreter takes
   // over from the operation when the object has no such dynamic field (a
   // field of its class, or a field not made yet).
#define D_FIELD_ENTRY(field)                                                                          \
   DirectFieldSite& site = *static_cast<DirectFieldSite*>(o->site);                                   \
   VariableEntry* receiverEntry = nullptr;                                                            \
   F64 held = -1.0;                                                                                   \
   if (site.isLocal)                                                                                  \
   {                                                                                                  \
      receiverEntry = slots[site.local];                                                              \
      if (receiverEntry)                                                                              \
         held = heldNumber(receiverEntry);                                                            \
      else if (activation.lazy & (U64(1) << site.local))                                              \
         held = numbers[site.local];                                                                  \
      else                                                                                            \
      {                                                                                               \
         D_SYNC();                                                                                    \
         receiverEntry = findDirectLocal(activation, site.local, (site.flags & DirectCreate) != 0);   \
         held = heldNumber(receiverEntry);                                                            \
      }                                                                                               \
   }                                                                                                  \
   else if (site.global)                                                                              \
   {                                                                                                  \
      D_SYNC();                                                                                       \
      receiverEntry = receiverGlobal(body, site, false);                                              \
      held = heldNumber(receiverEntry);                                                               \
   }                                                                                                  \
   SimObject* fieldObject;                                                                            \
   if (!tableStamp)                                                                                   \
      tableStamp = U64(Sim::tableChangeCount()) + 1;                                                  \
   if (site.lastStamp == tableStamp && held == site.lastId)                                           \
   {                                                                                                  \
      fieldObject = site.lastObject;                                                                  \
      pending.set(PendingText::Float, site.lastId);                                                   \
   }                                                                                                  \
   else                                                                                               \
   {                                                                                                  \
      if (site.isLocal && !receiverEntry && (activation.lazy & (U64(1) << site.local)))               \
      {                                                                                               \
         D_SYNC();                                                                                    \
         receiverEntry = bindLazyLocal(activation, site.local);                                       \
      }                                                                                               \
      fieldObject = fieldReceiver(site, receiverEntry, pending, tableStamp);                          \
   }                                                                                                  \
   DynamicFieldEntry* const field = fieldObject ? siteField(&site.entry, fieldObject, site.field) : nullptr; \
   if (!field && fieldObject)                                                                         \
   {                                                                                                  \
      resumeIp = o->ip;                                                                               \
      goto resume;                                                                                    \
   }

   // Threaded: each operation ends by going straight to the next one's code
   // (the table in the order of DirectKind).
   static const void* const kDirectCode[] = {
      &&L_DirectLoadFloat,
      &&L_DirectLoadInt,
      &&L_DirectStoreFloat,
      &&L_DirectStoreInt,
      &&L_DirectImmFloat,
      &&L_DirectImmInt,
      &&L_DirectFloatOperator,
      &&L_DirectIntOperator,
      &&L_DirectNegate,
      &&L_DirectNot,
      &&L_DirectNotFloat,
      &&L_DirectComplement,
      &&L_DirectIntToFloat,
      &&L_DirectFloatToInt,
      &&L_DirectPopInt,
      &&L_DirectPopFloat,
      &&L_DirectCompare,
      &&L_DirectCompareJump,
      &&L_DirectJumpIfNot,
      &&L_DirectJumpIf,
      &&L_DirectJumpIfNotFloat,
      &&L_DirectJumpIfFloat,
      &&L_DirectJump,
      &&L_DirectArgFloat,
      &&L_DirectArgInt,
      &&L_DirectCallBegin,
      &&L_DirectInvoke,
      &&L_DirectReturnFloat,
      &&L_DirectReturnInt,
      &&L_DirectReturnLocal,
      &&L_DirectReturnText,
      &&L_DirectReturnNone,
      &&L_DirectJumpIfKeep,
      &&L_DirectJumpIfNotKeep,
      &&L_DirectExit,
      &&L_DirectCopyLocal,
      &&L_DirectStoreText,
      &&L_DirectFieldLoadFloat,
      &&L_DirectFieldLoadInt,
      &&L_DirectFieldUpdateFloat,
      &&L_DirectFieldUpdateInt,
      &&L_DirectFieldStoreFloat,
      &&L_DirectFieldStoreInt,
      &&L_DirectFieldStoreText,
      &&L_DirectFieldIndexLoadFloat,
      &&L_DirectFieldIndexLoadInt,
      &&L_DirectFieldArgLoadFloat,
      &&L_DirectFieldArgLoadInt,
      &&L_DirectReturnField,
      &&L_DirectGlobalLoadFloat,
      &&L_DirectGlobalLoadInt,
      &&L_DirectGlobalStoreFloat,
      &&L_DirectGlobalStoreInt,
      &&L_DirectGlobalUpdateFloat,
      &&L_DirectGlobalUpdateInt,
      &&L_DirectGlobalCopy,
      &&L_DirectGlobalStoreText,
      &&L_DirectReturnGlobal,
      &&L_DirectConstLocalOperator,
      &&L_DirectConstLocalArg,
      &&L_DirectConstLocalCompareJump,
      &&L_DirectLocalOperator,
      &&L_DirectFloatToIntOperator,
      &&L_DirectConstLocalUpdate,
      &&L_DirectTextLocal,
      &&L_DirectTextGlobal,
      &&L_DirectTextConst,
      &&L_DirectTextFloat,
      &&L_DirectTextInt,
      &&L_DirectTextAdvance,
      &&L_DirectTextAdvanceChar,
      &&L_DirectTextRewind,
      &&L_DirectTextCompare,
      &&L_DirectTextStore,
      &&L_DirectTextField,
      &&L_DirectTextFieldStore,
      &&L_DirectTextArgBegin,
      &&L_DirectTextArg,
      &&L_DirectTextToFloat,
      &&L_DirectTextToInt,
      &&L_DirectArrayLoadFloat,
      &&L_DirectArrayLoadInt,
      &&L_DirectArrayStoreFloat,
      &&L_DirectArrayStoreInt,
      &&L_DirectArrayUpdateFloat,
      &&L_DirectArrayUpdateInt,
      &&L_DirectFieldStoreLocal,
      &&L_DirectFieldIndexStore,
      &&L_DirectLocalLocalOperator,
      &&L_DirectFloatToIntOperatorStore,
      &&L_DirectLocalLocalCompareJump,
      &&L_DirectCountedLoop,
      &&L_DirectLocalLocalIntStore,
#define D_LABEL(family, op) &&L_##family##op,
      D_OPERATOR_KINDS(D_LABEL)
#undef D_LABEL
   };
   static_assert(sizeof(kDirectCode) / sizeof(kDirectCode[0]) == DirectKindCount);
#define D_NEXT()                                                                                      \
   do                                                                                                 \
   {                                                                                                  \
      o++;                                                                                            \
      goto* o->code;                                                                                  \
   } while (0)
   if (!body.threaded)
   {
      for (U32 i = 0; i < body.ops.size(); i++)
      {
         DirectOp& op = body.ops[i];
         op.code = kDirectCode[op.kind];
         if (op.kind == DirectCallBegin || op.kind == DirectInvoke)
            op.site = &body.sites[op.a];
         else if ((op.kind >= DirectFieldLoadFloat && op.kind <= DirectReturnField) ||
                  (op.kind >= DirectArrayLoadFloat && op.kind <= DirectFieldIndexStore))
            op.site = &body.fields[op.a];
         else if ((op.kind >= DirectGlobalLoadFloat && op.kind <= DirectGlobalUpdateInt) ||
                  op.kind == DirectGlobalStoreText || op.kind == DirectReturnGlobal || op.kind == DirectTextGlobal ||
                  (op.kind == DirectTextStore && (op.flags & DirectIntoGlobal)))
            op.site = &body.globals[op.a];
         else if (op.kind == DirectTextField || op.kind == DirectTextFieldStore)
            op.site = &body.fields[op.a];
      }
      body.threaded = true;
   }
   goto* o->code;
   {
      L_DirectLoadFloat:
      {
         D_LOCAL_FLOAT(entry, value, o->a, o->flags & DirectCreate);
         D_PUSH_FLOAT(value);
         D_NEXT();
      }
      L_DirectLoadInt:
      {
         if (!slots[o->a] && (activation.lazy & (U64(1) << o->a)))
         {
            D_PUSH_INT(S64(S32(VariableEntry::truncateToWord(F32(numbers[o->a])))));
            D_NEXT();
         }
         D_LOCAL(entry, o->a, o->flags & DirectCreate);
         D_PUSH_INT(entry ? S64(S32(entry->getIntValue())) : 0);
         D_NEXT();
      }
      L_DirectStoreFloat:
      {
         D_LOCAL(entry, o->a, true);
         entry->setFloatValue(F32(gFloatStack[floatTop - 1]));
         if (o->flags & DirectDrop)
            floatTop--;
         D_NEXT();
      }
      L_DirectStoreInt:
      {
         D_LOCAL(entry, o->a, true);
         entry->setIntValue(U32(gIntStack[intTop - 1]));
         if (o->flags & DirectDrop)
            intTop--;
         D_NEXT();
      }
      L_DirectImmFloat:
         D_PUSH_FLOAT(o->floatValue);
         D_NEXT();
      L_DirectImmInt:
         D_PUSH_INT(o->intValue);
         D_NEXT();
      // The operators and comparisons: one body each, with the operator
      // taken from the operation (the family's own kind, which a built body
      // never holds: see specialize) or fixed (one kind per operator).
#define D_BODY_DirectFloatOperator(op)                                                                \
   {                                                                                                  \
      const F64 a = gFloatStack[floatTop - 1];                                                        \
      const F64 b = gFloatStack[floatTop - 2];                                                        \
      floatTop--;                                                                                     \
      gFloatStack[floatTop - 1] = floatArithmetic(op, a, b);                                          \
      D_NEXT();                                                                                       \
   }
#define D_BODY_DirectIntOperator(op)                                                                  \
   {                                                                                                  \
      const S64 a = gIntStack[intTop - 1];                                                            \
      const S64 b = gIntStack[intTop - 2];                                                            \
      intTop--;                                                                                       \
      gIntStack[intTop - 1] = intArithmetic(op, a, b);                                                \
      D_NEXT();                                                                                       \
   }
#define D_BODY_DirectCompareJump(op)                                                                  \
   {                                                                                                  \
      const bool holds = compareFloats(op, gFloatStack[floatTop - 1], gFloatStack[floatTop - 2]);     \
      floatTop -= 2;                                                                                  \
      if (holds == ((o->flags & DirectOnTrue) != 0))                                                  \
         o = ops + o->a - 1;                                                                          \
      D_NEXT();                                                                                       \
   }
      L_DirectFloatOperator:
         D_BODY_DirectFloatOperator(o->op)
      L_DirectIntOperator:
      {
         const S64 a = gIntStack[intTop - 1];
         const S64 b = gIntStack[intTop - 2];
         intTop--;
         S64 result;
         switch (o->op)
         {
         case Op::ShiftRight:
            result = a >> (b & 63);
            break;
         case Op::ShiftLeft:
            result = S64(U64(a) << (b & 63));
            break;
         case Op::LogicalAnd:
            result = (a && b) ? 1 : 0;
            break;
         case Op::LogicalOr:
            result = (a || b) ? 1 : 0;
            break;
         default:
            result = intArithmetic(o->op, a, b);
            break;
         }
         gIntStack[intTop - 1] = result;
         D_NEXT();
      }
      L_DirectNegate:
         gFloatStack[floatTop - 1] = -gFloatStack[floatTop - 1];
         D_NEXT();
      L_DirectNot:
         gIntStack[intTop - 1] = gIntStack[intTop - 1] == 0 ? 1 : 0;
         D_NEXT();
      L_DirectComplement:
         gIntStack[intTop - 1] = ~gIntStack[intTop - 1];
         D_NEXT();
      L_DirectNotFloat:
      {
         const F64 a = gFloatStack[--floatTop];
         D_PUSH_INT(a == 0.0 ? 1 : 0);
         D_NEXT();
      }
      L_DirectIntToFloat:
      {
         const S64 a = gIntStack[--intTop];
         D_PUSH_FLOAT(F64(a));
         D_NEXT();
      }
      L_DirectFloatToInt:
      {
         const F64 a = gFloatStack[--floatTop];
         D_PUSH_INT(floatToInt(a));
         D_NEXT();
      }
      L_DirectPopInt:
         intTop--;
         D_NEXT();
      L_DirectPopFloat:
         floatTop--;
         D_NEXT();
      L_DirectCompare:
      {
         const bool holds = compareFloats(o->op, gFloatStack[floatTop - 1], gFloatStack[floatTop - 2]);
         floatTop -= 2;
         D_PUSH_INT(holds ? 1 : 0);
         D_NEXT();
      }
      L_DirectCompareJump:
         D_BODY_DirectCompareJump(o->op)
      L_DirectJumpIfNot:
         if (gIntStack[--intTop] == 0)
            o = ops + o->a - 1;
         D_NEXT();
      L_DirectJumpIf:
         if (gIntStack[--intTop] != 0)
            o = ops + o->a - 1;
         D_NEXT();
      L_DirectJumpIfNotFloat:
         if (gFloatStack[--floatTop] == 0.0)
            o = ops + o->a - 1;
         D_NEXT();
      L_DirectJumpIfFloat:
         if (gFloatStack[--floatTop] != 0.0)
            o = ops + o->a - 1;
         D_NEXT();
      L_DirectJump:
         o = ops + o->a - 1;
         D_NEXT();
#define D_FLOAT_ARGUMENT(index, value)                                                                \
   {                                                                                                  \
      DirectArg& arg = gDirectArgs[index];                                                            \
      arg.isNumber = hasExactText(value);                                                             \
      if (arg.isNumber)                                                                               \
         arg.number = value;                                                                          \
      else                                                                                            \
      {                                                                                               \
         floatText(arg.buffer, value);                                      \
         arg.text = arg.buffer;                                                                       \
      }                                                                                               \
   }
      L_DirectArgFloat:
      {
         const F64 value = gFloatStack[--floatTop];
         D_FLOAT_ARGUMENT(o->a, value);
         D_NEXT();
      }
      // The constant is pushed, then the local (each with its own check).
#define D_CONST_LOCAL(value)                                                                          \
   if (floatTop >= ValueStackSize)                                                                    \
      D_FAULT(o->ip, "script value stack overflow");                                                  \
   D_LOCAL_FLOAT(entry, value, o->a, o->flags & DirectCreate);                                        \
   if (floatTop + 1 >= ValueStackSize)                                                                \
      D_FAULT(o->ip, "script value stack overflow")
#define D_BODY_DirectConstLocalOperator(op)                                                           \
   {                                                                                                  \
      D_CONST_LOCAL(local);                                                                           \
      gFloatStack[floatTop++] = floatArithmetic(op, local, o->floatValue);                            \
      D_NEXT();                                                                                       \
   }
#define D_BODY_DirectConstLocalArg(op)                                                                \
   {                                                                                                  \
      D_CONST_LOCAL(local);                                                                           \
      const F64 value = floatArithmetic(op, local, o->floatValue);                                    \
      D_FLOAT_ARGUMENT(o->b, value);                                                                  \
      D_NEXT();                                                                                       \
   }
#define D_BODY_DirectConstLocalCompareJump(op)                                                        \
   {                                                                                                  \
      D_CONST_LOCAL(local);                                                                           \
      if (compareFloats(op, local, o->floatValue) == ((o->flags & DirectOnTrue) != 0))                \
         o = ops + o->b - 1;                                                                          \
      D_NEXT();                                                                                       \
   }
      L_DirectConstLocalOperator:
         D_BODY_DirectConstLocalOperator(o->op)
      L_DirectConstLocalArg:
         D_BODY_DirectConstLocalArg(o->op)
      L_DirectConstLocalCompareJump:
         D_BODY_DirectConstLocalCompareJump(o->op)
      // The local is pushed (with its check) and taken by the operator.
#define D_BODY_DirectLocalOperator(op)                                                                \
   {                                                                                                  \
      D_LOCAL_FLOAT(entry, local, o->a, o->flags & DirectCreate);                                     \
      if (floatTop >= ValueStackSize)                                                                 \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      gFloatStack[floatTop - 1] = floatArithmetic(op, local, gFloatStack[floatTop - 1]);              \
      D_NEXT();                                                                                       \
   }
      // The integer is pushed (with its check) and taken by the operator.
#define D_BODY_DirectFloatToIntOperator(op)                                                           \
   {                                                                                                  \
      if (intTop >= ValueStackSize)                                                                   \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      const S64 a = floatToInt(gFloatStack[--floatTop]);                                              \
      gIntStack[intTop - 1] = intArithmetic(op, a, gIntStack[intTop - 1]);                            \
      D_NEXT();                                                                                       \
   }
      // (The store selects the local again, made if it was undefined.)
#define D_BODY_DirectConstLocalUpdate(op)                                                             \
   {                                                                                                  \
      D_CONST_LOCAL(local);                                                                           \
      const F64 value = floatArithmetic(op, local, o->floatValue);                                    \
      if (!entry)                                                                                     \
      {                                                                                               \
         D_SYNC();                                                                                    \
         entry = findDirectLocal(activation, o->a, true);                                             \
      }                                                                                               \
      entry->setFloatValue(F32(value));                                                               \
      D_NEXT();                                                                                       \
   }
      // Two locals and the operator that takes them: the first loaded (c)
      // is pushed, then the second (a) is taken by the operator, each with
      // its check.
#define D_BODY_DirectLocalLocalOperator(op)                                                           \
   {                                                                                                  \
      D_LOCAL_FLOAT(first, right, o->fused.c, o->flags & DirectCreateC);                              \
      if (floatTop >= ValueStackSize)                                                                 \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      gFloatStack[floatTop++] = right;                                                                \
      D_LOCAL_FLOAT(entry, local, o->a, o->flags & DirectCreate);                                     \
      if (floatTop >= ValueStackSize)                                                                 \
         D_FAULT(o->fused.cIp, "script value stack overflow");                                        \
      gFloatStack[floatTop - 1] = floatArithmetic(op, local, right);                                  \
      D_NEXT();                                                                                       \
   }
      // The integer operator's result stored into the local and dropped.
#define D_BODY_DirectFloatToIntOperatorStore(op)                                                      \
   {                                                                                                  \
      if (intTop >= ValueStackSize)                                                                   \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      const S64 a = floatToInt(gFloatStack[--floatTop]);                                              \
      const S64 result = intArithmetic(op, a, gIntStack[intTop - 1]);                                 \
      gIntStack[intTop - 1] = result;                                                                 \
      D_LOCAL(entry, o->a, true);                                                                     \
      entry->setIntValue(U32(result));                                                                \
      intTop--;                                                                                       \
      D_NEXT();                                                                                       \
   }
      // Two locals compared (the first loaded, c, is the right operand):
      // each load with its check, then the jump.
#define D_LOCAL_LOCAL_COMPARE_JUMP(op, left, leftIp, rightIp)                                         \
   {                                                                                                  \
      D_LOCAL_FLOAT(first, right, o->fused.c, o->flags & DirectCreateC);                              \
      if (floatTop >= ValueStackSize)                                                                 \
         D_FAULT(rightIp, "script value stack overflow");                                             \
      left;                                                                                           \
      if (floatTop + 1 >= ValueStackSize)                                                             \
         D_FAULT(leftIp, "script value stack overflow");                                              \
      if (compareFloats(op, counter, right) == ((o->flags & DirectOnTrue) != 0))                      \
         o = ops + o->b - 1;                                                                          \
      D_NEXT();                                                                                       \
   }
#define D_BODY_DirectLocalLocalCompareJump(op)                                                        \
   {                                                                                                  \
      D_LOCAL_LOCAL_COMPARE_JUMP(op, D_LOCAL_FLOAT(entry, counter, o->a, o->flags & DirectCreate),        \
                                 o->fused.cIp, o->ip)                                                 \
   }
      // A counted loop's end: the counter stepped (as
      // DirectConstLocalUpdate), then compared with its bound as
      // DirectLocalLocalCompareJump (the counter's entry is there: the step
      // made it).
#define D_BODY_DirectCountedLoop(op)                                                                  \
   {                                                                                                  \
      D_CONST_LOCAL(local);                                                                           \
      const F64 value = local + o->floatValue;                                                        \
      if (!entry)                                                                                     \
      {                                                                                               \
         D_SYNC();                                                                                    \
         entry = findDirectLocal(activation, o->a, true);                                             \
      }                                                                                               \
      entry->setFloatValue(F32(value));                                                               \
      D_LOCAL_LOCAL_COMPARE_JUMP(op, const F64 counter = F64(entry->getFloatValue()),                     \
                                 o->fused.cIp + o->fused.dDelta, o->fused.cIp)                        \
   }
      // A whole statement `%x = (%a op %b) iop K;`. With the three entries
      // there and room on both stacks (no check can fail), it is worked out
      // without the stacks; a sum or difference of an integer held as one
      // (below 2^24, so its float view is exact) and a whole number of the
      // 32-bit range is exact as a double, so it is made in integers, and
      // the float view is not read. Otherwise each step is done as the
      // operations it stands for do it, with their checks.
#define D_BODY_DirectLocalLocalIntStore(iop)                                                          \
   {                                                                                                  \
      const U32 into = o->b & 0xff;                                                                   \
      const CodeWord floatOp = CodeWord(Op::Add + ((o->b >> 8) & 0xff));                              \
      VariableEntry* const leftEntry = slots[o->a];                                                   \
      VariableEntry* const rightEntry = slots[o->fused.c];                                            \
      VariableEntry* const intoEntry = slots[into];                                                   \
      if (leftEntry && rightEntry && intoEntry && intTop + 1 < ValueStackSize &&                     \
          floatTop + 1 < ValueStackSize)                                                              \
      {                                                                                               \
         const F64 right = F64(rightEntry->getFloatValue());                                          \
         S64 value;                                                                                   \
         if ((floatOp == Op::Add || floatOp == Op::Subtract) && leftEntry->kind == VariableEntry::KindInt && \
             leftEntry->ival < (1u << 24) && right > -2147483648.0 && right < 2147483648.0 &&         \
             F64(S64(right)) == right)                                                                \
            value = floatOp == Op::Add ? S64(leftEntry->ival) + S64(right) : S64(leftEntry->ival) - S64(right); \
         else                                                                                         \
            value = floatToInt(floatArithmetic(floatOp, F64(leftEntry->getFloatValue()), right));     \
         intoEntry->setIntValue(U32(intArithmetic(iop, value, o->intValue)));                         \
         D_NEXT();                                                                                    \
      }                                                                                               \
      D_PUSH_INT(o->intValue);                                                                        \
      D_LOCAL_FLOAT(first, right, o->fused.c, o->flags & DirectCreateC);                              \
      if (floatTop >= ValueStackSize)                                                                 \
         D_FAULT(o->fused.cIp, "script value stack overflow");                                        \
      gFloatStack[floatTop++] = right;                                                                \
      D_LOCAL_FLOAT(second, left, o->a, o->flags & DirectCreate);                                     \
      const U32 operatorIp = o->fused.cIp + o->fused.dDelta;                                          \
      if (floatTop >= ValueStackSize)                                                                 \
         D_FAULT(operatorIp, "script value stack overflow");                                          \
      gFloatStack[floatTop - 1] = floatArithmetic(floatOp, left, right);                              \
      if (intTop >= ValueStackSize)                                                                   \
         D_FAULT(operatorIp + (o->b >> 16), "script value stack overflow");                           \
      const S64 result = intArithmetic(iop, floatToInt(gFloatStack[--floatTop]), gIntStack[intTop - 1]); \
      gIntStack[intTop - 1] = result;                                                                 \
      D_LOCAL(entry, into, true);                                                                     \
      entry->setIntValue(U32(result));                                                                \
      intTop--;                                                                                       \
      D_NEXT();                                                                                       \
   }
      L_DirectLocalLocalIntStore:
         D_BODY_DirectLocalLocalIntStore(o->op)
      L_DirectConstLocalUpdate:
         D_BODY_DirectConstLocalUpdate(o->op)
      L_DirectLocalLocalOperator:
         D_BODY_DirectLocalLocalOperator(o->op)
      L_DirectFloatToIntOperatorStore:
         D_BODY_DirectFloatToIntOperatorStore(o->op)
      L_DirectLocalLocalCompareJump:
         D_BODY_DirectLocalLocalCompareJump(o->op)
      L_DirectCountedLoop:
         D_BODY_DirectCountedLoop(o->op)
      L_DirectLocalOperator:
         D_BODY_DirectLocalOperator(o->op)
      L_DirectFloatToIntOperator:
         D_BODY_DirectFloatToIntOperator(o->op)
#define D_OPERATOR_LABEL(family, opname)                                                              \
   L_##family##opname : D_BODY_##family(Op::opname)
      D_OPERATOR_KINDS(D_OPERATOR_LABEL)
#undef D_OPERATOR_LABEL
#undef D_BODY_DirectFloatOperator
#undef D_BODY_DirectIntOperator
#undef D_BODY_DirectCompareJump
#undef D_BODY_DirectConstLocalOperator
#undef D_BODY_DirectConstLocalArg
#undef D_BODY_DirectConstLocalCompareJump
#undef D_BODY_DirectLocalOperator
#undef D_BODY_DirectConstLocalUpdate
#undef D_BODY_DirectFloatToIntOperator
#undef D_BODY_DirectLocalLocalOperator
#undef D_BODY_DirectFloatToIntOperatorStore
#undef D_BODY_DirectLocalLocalCompareJump
#undef D_BODY_DirectCountedLoop
#undef D_BODY_DirectLocalLocalIntStore
#undef D_LOCAL_LOCAL_COMPARE_JUMP
#undef D_CONST_LOCAL
#undef D_FLOAT_ARGUMENT
      L_DirectArgInt:
      {
         const S32 value = S32(U32(gIntStack[--intTop]));
         DirectArg& arg = gDirectArgs[o->a];
         arg.isNumber = hasExactText(value);
         if (arg.isNumber)
            arg.number = F64(value);
         else
         {
            arg.buffer[ScriptStringStack::formatInt(arg.buffer, value)] = 0;
            arg.text = arg.buffer;
         }
         D_NEXT();
      }
      L_DirectCallBegin:
      {
         // Who is called is known before the arguments (they are numbers,
         // variables, fields and texts: nothing that changes it). Anything but a
         // direct callee, and any change of this block's code, is left to
         // the interpreter from here.
         DirectSite& site = *static_cast<DirectSite*>(o->site);
         calleeObject = nullptr;
         // A bound global among the arguments: the interpreter makes the call.
         if (site.globalArgs && boundGlobalArgument(body, site))
         {
            resumeIp = o->ip;
            goto resume;
         }
         if (site.callKind == FunctionCall)
            calleeEntry = site.entry;
         else
         {
            const DirectArgSpec& spec = body.specs[site.firstSpec];
            D_SYNC();
            if (!tableStamp)
               tableStamp = U64(Sim::tableChangeCount()) + 1;
            const U64 tableNow = tableStamp;
            VariableEntry* receiverEntry = nullptr;
            F64 held = -1.0;
            // (An undefined receiver names no object: the interpreter takes
            // the call over and warns of it.)
            if (spec.text)
            {
               // (A constant: the object it names is remembered below.)
            }
            else if (spec.global)
            {
               DirectGlobal& global = body.globals[spec.global - 1];
               receiverEntry = cachedGlobal(global);
               if (!receiverEntry)
                  receiverEntry = findGlobal(global, (spec.flags & DirectCreate) != 0, true);
               held = heldNumber(receiverEntry);
            }
            else if (spec.isLocal)
            {
               receiverEntry = slots[spec.local];
               if (!receiverEntry && (activation.lazy & (U64(1) << spec.local)))
                  held = numbers[spec.local];
               else
               {
                  if (!receiverEntry)
                     receiverEntry =
                        findDirectLocal(activation, spec.local, (spec.flags & DirectCreate) != 0, true);
                  held = heldNumber(receiverEntry);
               }
            }
            // The receiver is the call's first argument (nothing between
            // here and the call changes it).
            DirectArg& receiver = gDirectArgs[0];
            if (spec.field)
            {
               if (!fieldCallReceiver(activation, site, body.fields[spec.field - 1], tableNow, receiver,
                                      calleeObject))
               {
                  resumeIp = o->ip;
                  goto resume;
               }
            }
            else if (spec.text && site.objectStamp == tableNow)
            {
               calleeObject = site.object;
               receiver.isNumber = false;
               receiver.text = spec.text;
            }
            else if (site.lastIdStamp == tableNow &&
                     (site.receiverAt ? receiver.isNumber && receiver.number == site.lastId : held == site.lastId))
            {
               calleeObject = site.lastIdObject;
               receiver.isNumber = true;
               receiver.number = site.lastId;
            }
            else
            {
               if (site.receiverAt)
               {
                  // (Kept by the call before: keepReceiver.)
               }
               else if (spec.isLocal && !receiverEntry && (activation.lazy & (U64(1) << spec.local)))
                  floatArgument(held, receiver);
               else if (spec.isLocal || spec.global)
                  localArgument(receiverEntry, receiver);
               else
               {
                  receiver.isNumber = false;
                  receiver.text = spec.text;
               }
               calleeObject = lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2],
                                               argumentText(receiver));
               // A constant text names the same object while no id or name
               // table changes, and so does an id of digits alone held as a
               // number.
               if (spec.text)
               {
                  site.objectStamp = tableNow;
                  site.object = calleeObject;
               }
               else if (receiver.isNumber && isRememberedId(receiver.number))
               {
                  site.lastId = receiver.number;
                  site.lastIdStamp = tableNow;
                  site.lastIdObject = calleeObject;
               }
            }
            Namespace* objectNs = calleeObject ? calleeObject->getNamespace() : nullptr;
            if (objectNs && objectNs == site.lookupNs && site.lookupStamp == U64(Namespace::cacheSequence()) + 1)
               calleeEntry = site.lookupEntry;
            else
            {
               calleeEntry = objectNs ? objectNs->lookupEntry(site.functionName) : nullptr;
               site.lookupNs = objectNs;
               site.lookupStamp = U64(Namespace::cacheSequence()) + 1;
               site.lookupEntry = calleeEntry;
            }
         }
         callee = nullptr;
         if (calleeEntry && form == mPrepared)
         {
            // The callee's direct body as found last, while its entry still
            // holds the same code (a native entry holds none) and that block
            // the same prepared form (serials are never reused).
            CodeBlock* const code = calleeEntry->mCode;
            if (calleeEntry == site.lastEntry && site.lastForeign == gForeignRuns + 1)
               callee = site.lastBody;
            else if (calleeEntry == site.lastEntry && code == site.lastCode &&
                     calleeEntry->mFunctionOffset == site.lastOffset && code->mPrepared &&
                     code->mPrepared->serial == site.lastForm && smFastPaths && !gEvalState.traceOn &&
                     !smDebugHooks.pushStackFrame)
            {
               callee = site.lastBody;
               site.lastForeign = gForeignRuns + 1;
            }
            else if ((callee = directCallee(calleeEntry)) != nullptr)
            {
               site.lastEntry = calleeEntry;
               site.lastCode = code;
               site.lastOffset = calleeEntry->mFunctionOffset;
               site.lastForm = code->mPrepared->serial;
               site.lastBody = callee;
               site.lastForeign = gForeignRuns + 1;
            }
         }
         // A native callee is called from here (see callNative), but for
         // a native method called as a plain function (no object, or one
         // of another class: the interpreter warns), while nothing asks for
         // the interpreter.
         if (!callee && calleeEntry && form == mPrepared && calleeEntry->mKind >= StringCallbackKind &&
             calleeEntry->mKind <= BoolCallbackKind && smFastPaths && !gEvalState.traceOn &&
             !smDebugHooks.pushStackFrame &&
             (site.callKind == MethodCall || calleeEntry->mStaticMethod || !calleeEntry->mNamespace ||
              !calleeEntry->mNamespace->getName()))
            D_NEXT();
         if (!callee)
         {
            if (site.receiverAt)
            {
               D_SYNC();
               handOverReceiver(pending);
               resumeIp = site.receiverAt;
               goto resume;
            }
            resumeIp = o->ip;
            goto resume;
         }
         // (A receiver's call whose callee gives the current string it
         // started with: the interpreter makes both calls.)
         if (callee->bareReturn && site.take == TakeReceiver)
         {
            resumeIp = o->ip;
            goto resume;
         }
         D_NEXT();
      }
      L_DirectInvoke:
      {
         DirectSite& site = *static_cast<DirectSite*>(o->site);
         // (A method call's receiver was given at its begin.)
         for (U32 i = site.callKind == MethodCall ? 1 : 0; site.textArgs && i < site.argc; i++)
         {
            const DirectArgSpec& spec = body.specs[site.firstSpec + i];
            if (spec.isLocal && !slots[spec.local] && (activation.lazy & (U64(1) << spec.local)))
               floatArgument(numbers[spec.local], gDirectArgs[i]);
            else if (spec.isLocal && !slots[spec.local] && (activation.lazyText & (U64(1) << spec.local)))
            {
               gDirectArgs[i].isNumber = false;
               gDirectArgs[i].text = texts[spec.local];
            }
            else if (spec.isLocal)
            {
               D_LOCAL(entry, spec.local, spec.flags & DirectCreate);
               localArgument(entry, gDirectArgs[i]);
            }
            else if (spec.text)
            {
               gDirectArgs[i].isNumber = false;
               gDirectArgs[i].text = spec.text;
            }
            else if (spec.field)
            {
               D_SYNC();
               if (!tableStamp)
                  tableStamp = U64(Sim::tableChangeCount()) + 1;
               argumentFieldText(activation, body.fields[spec.field - 1], tableStamp, i, gDirectArgs[i]);
            }
            else if (spec.global)
            {
               // (Its text is the entry's own: the callee binds it at once.)
               DirectGlobal& global = body.globals[spec.global - 1];
               VariableEntry* entry = cachedGlobal(global);
               if (!entry)
               {
                  D_SYNC();
                  entry = findGlobal(global, (spec.flags & DirectCreate) != 0);
               }
               localArgument(entry, gDirectArgs[i]);
            }
         }
         activation.callIp = site.callIp;
         if (activation.frame)
         {
            activation.frame->code = this;
            activation.frame->ip = site.callIp;
         }
         if (!callee)
         {
            // A native callee (out of line: see makeNativeCall).
            D_SYNC();
            const U32 status = makeNativeCall(this, activation, site, calleeEntry, calleeObject, pending, loop,
                                              form, &mPrepared, resumeIp);
            intTop = gIntTop;
            floatTop = gFloatTop;
            tableStamp = 0;
            if (status == NativeNext)
               D_NEXT();
            if (status == NativeResume)
               goto resume;
            if (status == NativeFinish)
               goto finish;
            goto unwind;
         }
         SimObject* const savedThis = gEvalState.thisObject;
         const SimId savedThisId = savedThis ? savedThis->getId() : 0;
         const U64 foreignBefore = gForeignRuns;
         if (calleeObject)
            gEvalState.thisObject = calleeObject;
         D_SYNC();
         // A callee's bare return gives the current string it started with.
         if (callee->bareReturn)
            pending.write();
         // (Its results are set by the callee.)
         // A receiver's call runs above the current string, as in the
         // interpreter's argument list (see ArgumentScratch).
         U32 outerStart = 0, outerLength = 0;
         if (site.take == TakeReceiver)
         {
            outerStart = gStringStack.start;
            outerLength = gStringStack.len;
            gStringStack.start += outerLength + 1 + ScriptStringStack::ResultSpace;
            gStringStack.len = 0;
         }
         DirectCall inner;
         inner.functionName = site.functionName;
         inner.ns = calleeEntry->mNamespace;
         inner.packageName = calleeEntry->mPackage;
         inner.argc = site.argc;
         inner.args = gDirectArgs;
         inner.forInterpreter = false;
         inner.bindTexts = site.bindTexts;
         inner.loop = false;
         inner.tableStamp = tableStamp;
         calleeEntry->mCode->runDirect(*callee, inner);
         intTop = gIntTop;
         floatTop = gFloatTop;
         tableStamp = inner.tableStamp;
         if (site.take == TakeReceiver)
            keepReceiver(inner, outerStart, outerLength);
         else if (inner.isNumber)
            pending.set(PendingText::Int, inner.number);
         else
            pending.kind = PendingText::Written;
         gEvalState.thisObject = savedThis;
         // What only something other than direct bodies can do while the
         // callee runs (see gForeignRuns).
         if (gForeignRuns != foreignBefore)
         {
            if (savedThisId && Sim::findObject(savedThisId) != savedThis)
               gEvalState.thisObject = nullptr;
            if (gAbort)
               goto unwind;
            // Entries found stay valid while the frame loses none (a
            // debugger may delete some while a callee runs in the
            // interpreter).
            if (activation.frame &&
                (activation.frame->hash ? activation.frame->hash->stamp : 0) != activation.frameStamp)
            {
               activation.frameStamp = activation.frame->hash ? activation.frame->hash->stamp : 0;
               for (U32 i = 0; i < localCount; i++)
                  slots[i] = nullptr;
            }
            if (form != mPrepared)
            {
               // This block's code changed meanwhile (a breakpoint): the
               // interpreter takes the result from here.
               if (site.take == TakeReceiver)
               {
                  handOverReceiver(pending);
                  resumeIp = site.afterIp;
                  goto resume;
               }
               if (inner.isNumber)
                  setIntText(S32(inner.number));
               resumeIp = site.afterIp;
               goto resume;
            }
         }
         switch (site.take)
         {
         case TakeFloat:
         {
            const F64 value = inner.isNumber ? inner.number : textToFloat(gStringStack.getStringValue());
            if (floatTop >= ValueStackSize)
               D_FAULT(site.callIp, "script value stack overflow");
            gFloatStack[floatTop++] = value;
            break;
         }
         case TakeInt:
         {
            const S64 value = inner.isNumber ? S64(U32(S32(inner.number)))
                                             : S64(textToWord(gStringStack.getStringValue()));
            if (intTop >= ValueStackSize)
               D_FAULT(site.callIp, "script value stack overflow");
            gIntStack[intTop++] = value;
            break;
         }
         case TakeNone:
            break;
         case TakeStore:
         {
            D_LOCAL(entry, site.local, true);
            if (inner.isNumber && entry->kind < 0)
               entry->setNumberKeepingBuffer(F32(inner.number));
            else
            {
               if (inner.isNumber)
                  setIntText(S32(inner.number));
               entry->setStringValue(gStringStack.getStringValue());
            }
            break;
         }
         default:   // TakeStoreGlobal, TakeReceiver, TakeText
         {
            if (site.take == TakeReceiver)
               break;
            if (site.take == TakeText)
            {
               pending.write();
               break;
            }
            DirectGlobal& global = body.globals[site.local];
            VariableEntry* entry = cachedGlobal(global);
            if (!entry)
               entry = findGlobal(global, true);
            if (inner.isNumber && entry->kind < 0)
               entry->setNumberKeepingBuffer(F32(inner.number));
            else
            {
               if (inner.isNumber)
                  setIntText(S32(inner.number));
               entry->setStringValue(gStringStack.getStringValue());
            }
            break;
         }
         case TakeReturn:
            activation.call->isNumber = inner.isNumber;
            activation.call->number = inner.number;
            goto finish;
         }
         D_NEXT();
      }
      L_DirectReturnFloat:
      {
         const F64 value = gFloatStack[--floatTop];
         if (hasExactText(value))
         {
            activation.call->isNumber = true;
            activation.call->number = value;
         }
         else
            writeFloatText(value);
         goto finish;
      }
      L_DirectReturnInt:
      {
         const S32 value = S32(U32(gIntStack[--intTop]));
         if (hasExactText(value))
         {
            activation.call->isNumber = true;
            activation.call->number = F64(value);
         }
         else
            setIntText(value);
         goto finish;
      }
      L_DirectReturnLocal:
      {
         // What localArgument gives, written straight into the current
         // string (kept apart: the base case of a recursion returns here).
         if (!slots[o->a] && (activation.lazy & (U64(1) << o->a)))
         {
            const F64 value = numbers[o->a];
            if (hasExactText(value))
            {
               activation.call->isNumber = true;
               activation.call->number = value;
            }
            else
               writeFloatText(value);
            goto finish;
         }
         {
            D_LOCAL(entry, o->a, o->flags & DirectCreate);
            returned = entry;
         }
         goto returnVariable;
      }
      L_DirectReturnGlobal:
      {
         DirectGlobal& global = *static_cast<DirectGlobal*>(o->site);
         D_SYNC();
         if (!(returned = cachedGlobal(global)))
            returned = findGlobal(global, (o->flags & DirectCreate) != 0);
      }
      returnVariable:
      {
         VariableEntry* const entry = returned;
         if (!entry)
            gStringStack.setStringValue("");
         else if (entry->kind == VariableEntry::KindString)
            gStringStack.setStringValueN(entry->sval, entry->length);
         else if (entry->kind == VariableEntry::KindInt)
         {
            const S32 value = S32(entry->ival);
            if (hasExactText(value))
            {
               activation.call->isNumber = true;
               activation.call->number = F64(value);
            }
            else
               setIntText(value);
         }
         else if (entry->kind == VariableEntry::KindFloat)
         {
            const F64 value = F64(entry->fval);
            if (hasExactText(value))
            {
               activation.call->isNumber = true;
               activation.call->number = value;
            }
            else
               writeFloatText(value);
         }
         else
            gStringStack.setStringValue(entry->getStringValue());
         goto finish;
      }
      L_DirectReturnText:
         gStringStack.setStringValue(o->text);
         goto finish;
      L_DirectReturnNone:
         pending.write();
         goto finish;
      L_DirectJumpIfKeep:
         if (gIntStack[intTop - 1] != 0)
            o = ops + o->a - 1;
         else
            intTop--;
         D_NEXT();
      L_DirectJumpIfNotKeep:
         if (gIntStack[intTop - 1] == 0)
            o = ops + o->a - 1;
         else
            intTop--;
         D_NEXT();
      L_DirectExit:
         resumeIp = o->ip;
         goto resume;
      L_DirectCopyLocal:
      {
         // The value as LoadVariableString gives it: a number whose text
         // reads back exactly stays a number; a text goes through the
         // current string (where the interpreter leaves it).
         D_LOCAL(from, o->b, o->flags & DirectCreate);
         DirectArg value;
         localArgument(from, value);
         D_LOCAL(into, o->a, true);
         if (value.isNumber)
         {
            into->setNumberKeepingBuffer(F32(value.number));
            pending.set(PendingText::Float, value.number);
         }
         else
         {
            gStringStack.setStringValue(value.text);
            into->setStringValue(gStringStack.getStringValue());
            pending.kind = PendingText::Written;
         }
         D_NEXT();
      }
      L_DirectStoreText:
      {
         D_LOCAL(entry, o->a, true);
         entry->setStringValue(o->text);
         pending.kind = PendingText::Text;
         pending.text = o->text;
         D_NEXT();
      }
      L_DirectFieldLoadFloat:
      {
         D_FIELD_ENTRY(field);
         D_PUSH_FLOAT(field ? field->floatValue() : 0.0);
         D_NEXT();
      }
      L_DirectFieldLoadInt:
      {
         D_FIELD_ENTRY(field);
         D_PUSH_INT(field ? S64(field->wordValue()) : 0);
         D_NEXT();
      }
      L_DirectFieldIndexLoadFloat:
      L_DirectFieldIndexLoadInt:
      {
         DirectFieldSite& site = *static_cast<DirectFieldSite*>(o->site);
         const bool isInt = o->kind == DirectFieldIndexLoadInt;
         // (An index number is taken off the stack once the load is done.)
         F64 number = 0.0;
         if (site.indexKind == IndexFloat)
            number = gFloatStack[floatTop - 1];
         else if (site.indexKind == IndexInt)
            number = F64(S32(U32(gIntStack[intTop - 1])));
         D_SYNC();
         if (!tableStamp)
            tableStamp = U64(Sim::tableChangeCount()) + 1;
         F64 floatValue = 0.0;
         S64 intValue = 0;
         if (!loadIndexedField(activation, site, pending, tableStamp, number, isInt, &floatValue,
                               &intValue))
         {
            resumeIp = o->ip;
            goto resume;
         }
         if (site.indexKind == IndexFloat)
            floatTop--;
         else if (site.indexKind == IndexInt)
            intTop--;
         if (isInt)
            D_PUSH_INT(intValue);
         else
            D_PUSH_FLOAT(floatValue);
         D_NEXT();
      }
      L_DirectFieldArgLoadFloat:
      L_DirectFieldArgLoadInt:
      {
         D_SYNC();
         if (!tableStamp)
            tableStamp = U64(Sim::tableChangeCount()) + 1;
         F64 floatValue;
         S64 intValue;
         loadArgumentField(activation, *static_cast<DirectFieldSite*>(o->site), tableStamp,
                           o->kind == DirectFieldArgLoadInt, &floatValue, &intValue);
         if (o->kind == DirectFieldArgLoadInt)
            D_PUSH_INT(intValue);
         else
            D_PUSH_FLOAT(floatValue);
         D_NEXT();
      }
      // The field's value is the top operand (a), the one below it (b).
      L_DirectFieldUpdateFloat:
      {
         D_FIELD_ENTRY(field);
         const F64 value = floatArithmetic(o->op, field ? field->floatValue() : 0.0, gFloatStack[floatTop - 1]);
         gFloatStack[floatTop - 1] = value;
         storeFieldFloat(field, value, pending);
         if (o->flags & DirectDrop)
            floatTop--;
         D_NEXT();
      }
      L_DirectFieldUpdateInt:
      {
         D_FIELD_ENTRY(field);
         const S64 value = intArithmetic(o->op, field ? S64(field->wordValue()) : 0, gIntStack[intTop - 1]);
         gIntStack[intTop - 1] = value;
         storeFieldInt(field, S32(U32(value)), pending);
         if (o->flags & DirectDrop)
            intTop--;
         D_NEXT();
      }
      L_DirectFieldStoreFloat:
      {
         D_FIELD_ENTRY(field);
         storeFieldFloat(field, gFloatStack[--floatTop], pending);
         D_NEXT();
      }
      L_DirectFieldStoreInt:
      {
         D_FIELD_ENTRY(field);
         storeFieldInt(field, S32(U32(gIntStack[--intTop])), pending);
         D_NEXT();
      }
      L_DirectFieldStoreText:
      {
         D_FIELD_ENTRY(field);
         if (field)
            field->setText(o->text);
         pending.kind = PendingText::Text;
         pending.text = o->text;
         D_NEXT();
      }
      L_DirectFieldStoreLocal:
      {
         // The local is looked up quietly: an undefined one warned of comes
         // before the receiver's warnings, so the interpreter stores then.
         VariableEntry* value = slots[o->b];
         const bool lazyNumber = !value && (activation.lazy & (U64(1) << o->b));
         if (!value && !lazyNumber)
         {
            D_SYNC();
            value = findDirectLocal(activation, o->b, (o->flags & DirectCreate) != 0, true);
            if (!value && gConWarnUndefinedVariables)
            {
               resumeIp = o->ip;
               goto resume;
            }
         }
         D_FIELD_ENTRY(field);
         // As FloatToString / IntToString and SaveFieldString for a number
         // (the local's text is its "%g" / "%d"), else its text.
         if (lazyNumber)
            storeFieldFloat(field, numbers[o->b], pending);
         else if (value && value->kind == VariableEntry::KindFloat)
            storeFieldFloat(field, F64(value->fval), pending);
         else if (value && value->kind == VariableEntry::KindInt)
            storeFieldInt(field, S32(value->ival), pending);
         else
         {
            gStringStack.setStringValue(value ? value->getStringValue() : "");
            pending.kind = PendingText::Written;
            if (field)
               field->setText(gStringStack.getStringValue());
         }
         D_NEXT();
      }
      L_DirectFieldIndexStore:
      {
         // The value's text, as FloatToString / IntToString or the local's
         // LoadVariableString writes it (a number local's "%g" / "%d").
         char text[32];
         const char* valueText = text;
         U8 kind = PendingText::Written;
         F64 number = 0.0;
         if (o->op == 2)
         {
            VariableEntry* value = slots[o->b];
            D_SYNC();
            if (!value && (activation.lazy & (U64(1) << o->b)))
               number = numbers[o->b], kind = PendingText::Float;
            else
            {
               if (!value)
                  value = findDirectLocal(activation, o->b, (o->flags & DirectCreate) != 0, true);
               if (!value && gConWarnUndefinedVariables)
               {
                  resumeIp = o->ip;
                  goto resume;
               }
               if (value && value->kind == VariableEntry::KindFloat)
                  number = F64(value->fval), kind = PendingText::Float;
               else if (value && value->kind == VariableEntry::KindInt)
                  number = F64(S32(value->ival)), kind = PendingText::Int;
               else
                  valueText = value ? value->getStringValue() : "";
            }
         }
         else if (o->op == 1)
            number = F64(S32(U32(gIntStack[intTop - 1]))), kind = PendingText::Int;
         else
            number = gFloatStack[floatTop - 1], kind = PendingText::Float;
         if (kind == PendingText::Float)
            floatText(text, number);
         else if (kind == PendingText::Int)
            text[ScriptStringStack::formatInt(text, S32(number))] = 0;
         D_SYNC();
         if (!tableStamp)
            tableStamp = U64(Sim::tableChangeCount()) + 1;
         if (!storeIndexedField(activation, *static_cast<DirectFieldSite*>(o->site), pending, tableStamp, valueText))
         {
            resumeIp = o->ip;
            goto resume;
         }
         if (o->op == 1)
            intTop--;
         else if (o->op == 0)
            floatTop--;
         if (kind == PendingText::Written)
         {
            gStringStack.setStringValue(valueText);
            pending.kind = PendingText::Written;
         }
         else
            pending.set(kind, number);
         D_NEXT();
      }
      L_DirectReturnField:
      {
         // As the interpreter's LoadFieldString + Return: the field's text
         // (a number whose text reads back exactly, or a text of plain
         // digits, as the number: it reads the same), "" without an object.
         D_FIELD_ENTRY(field);
         if (!field)
         {
            gStringStack.setStringValue("");
            goto finish;
         }
         {
            const bool plain = field->numberState == DynamicFieldEntry::PlainNumber;
            const F64 number = plain ? field->number : idOfText(field->text());
            if (plain ? hasExactText(number) : number >= 1.0)
            {
               activation.call->isNumber = true;
               activation.call->number = number;
            }
            else
               gStringStack.setStringValue(field->text());
         }
         goto finish;
      }
      // The globals: the entry through the site's slot, else looked up
      // (and made, for a store) as the interpreter's select does.
#define D_GLOBAL(entry, create)                                                                       \
   DirectGlobal& global = *static_cast<DirectGlobal*>(o->site);                                       \
   VariableEntry* entry = cachedGlobal(global);                                                       \
   if (!entry)                                                                                        \
   {                                                                                                  \
      D_SYNC();                                                                                       \
      entry = findGlobal(global, (create) != 0);                                                      \
   }
      L_DirectGlobalLoadFloat:
      {
         D_GLOBAL(entry, o->flags & DirectCreate);
         D_PUSH_FLOAT(globalFloat(entry, pending, (o->flags & DirectInArgs) != 0));
         D_NEXT();
      }
      L_DirectGlobalLoadInt:
      {
         D_GLOBAL(entry, o->flags & DirectCreate);
         D_PUSH_INT(globalInt(entry, pending, (o->flags & DirectInArgs) != 0));
         D_NEXT();
      }
      L_DirectGlobalStoreFloat:
      {
         D_GLOBAL(entry, true);
         D_SYNC();
         entry->setFloatValue(F32(gFloatStack[floatTop - 1]));
         if (o->flags & DirectDrop)
            floatTop--;
         D_NEXT();
      }
      L_DirectGlobalStoreInt:
      {
         D_GLOBAL(entry, true);
         D_SYNC();
         entry->setIntValue(U32(gIntStack[intTop - 1]));
         if (o->flags & DirectDrop)
            intTop--;
         D_NEXT();
      }
      // The global's value is the top operand (a), the one below it (b).
      L_DirectGlobalUpdateFloat:
      {
         D_GLOBAL(entry, true);
         D_SYNC();
         const F64 value = floatArithmetic(o->op, globalFloat(entry, pending), gFloatStack[floatTop - 1]);
         gFloatStack[floatTop - 1] = value;
         entry->setFloatValue(F32(value));
         if (o->flags & DirectDrop)
            floatTop--;
         D_NEXT();
      }
      L_DirectGlobalUpdateInt:
      {
         D_GLOBAL(entry, true);
         D_SYNC();
         const S64 value = intArithmetic(o->op, globalInt(entry, pending), gIntStack[intTop - 1]);
         gIntStack[intTop - 1] = value;
         entry->setIntValue(U32(value));
         if (o->flags & DirectDrop)
            intTop--;
         D_NEXT();
      }
      L_DirectGlobalStoreText:
      {
         D_GLOBAL(entry, true);
         D_SYNC();
         entry->setStringValue(o->text);
         pending.kind = PendingText::Text;
         pending.text = o->text;
         D_NEXT();
      }
#undef D_GLOBAL
      // An element of a global array: its entry as the interpreter's
      // SelectArrayVariable[Create] finds it (see arrayElement).
#define D_ARRAY(entry)                                                                                \
   D_SYNC();                                                                                          \
   VariableEntry* const entry = arrayElement(activation, *static_cast<DirectFieldSite*>(o->site), pending, \
                                             (o->flags & DirectInArgs) != 0)
      L_DirectArrayLoadFloat:
      {
         D_ARRAY(entry);
         D_PUSH_FLOAT(globalFloat(entry, pending, (o->flags & DirectInArgs) != 0));
         D_NEXT();
      }
      L_DirectArrayLoadInt:
      {
         D_ARRAY(entry);
         D_PUSH_INT(globalInt(entry, pending, (o->flags & DirectInArgs) != 0));
         D_NEXT();
      }
      L_DirectArrayStoreFloat:
      {
         D_ARRAY(entry);
         entry->setFloatValue(F32(gFloatStack[floatTop - 1]));
         if (o->flags & DirectDrop)
            floatTop--;
         D_NEXT();
      }
      L_DirectArrayStoreInt:
      {
         D_ARRAY(entry);
         entry->setIntValue(U32(gIntStack[intTop - 1]));
         if (o->flags & DirectDrop)
            intTop--;
         D_NEXT();
      }
      // The element's value is the top operand (a), the one below it (b).
      L_DirectArrayUpdateFloat:
      {
         D_ARRAY(entry);
         const F64 value = floatArithmetic(o->op, globalFloat(entry, pending), gFloatStack[floatTop - 1]);
         gFloatStack[floatTop - 1] = value;
         entry->setFloatValue(F32(value));
         if (o->flags & DirectDrop)
            floatTop--;
         D_NEXT();
      }
      L_DirectArrayUpdateInt:
      {
         D_ARRAY(entry);
         const S64 value = intArithmetic(o->op, globalInt(entry, pending), gIntStack[intTop - 1]);
         gIntStack[intTop - 1] = value;
         entry->setIntValue(U32(value));
         if (o->flags & DirectDrop)
            intTop--;
         D_NEXT();
      }
#undef D_ARRAY
      L_DirectGlobalCopy:
      {
         // As DirectCopyLocal, with either or both a global.
         D_SYNC();
         VariableEntry* from;
         if (o->flags & DirectFromGlobal)
         {
            DirectGlobal& global = body.globals[o->b];
            if (!(from = cachedGlobal(global)))
               from = findGlobal(global, (o->flags & DirectCreate) != 0);
            // (A bound one's text is made over the current string.)
            if (from && from->isBound())
               pending.write();
         }
         else if (!(from = slots[o->b]) && !(activation.lazy & (U64(1) << o->b)))
            from = findDirectLocal(activation, o->b, (o->flags & DirectCreate) != 0);
         DirectArg value;
         // (A parameter held as a number is read without its entry.)
         if (!from && !(o->flags & DirectFromGlobal) && (activation.lazy & (U64(1) << o->b)))
            floatArgument(numbers[o->b], value);
         else
            localArgument(from, value);
         VariableEntry* into;
         if (o->flags & DirectIntoGlobal)
         {
            DirectGlobal& global = body.globals[o->a];
            if (!(into = cachedGlobal(global)))
               into = findGlobal(global, true);
         }
         else if (!(into = slots[o->a]))
            into = findDirectLocal(activation, o->a, true);
         if (value.isNumber)
         {
            into->setNumberKeepingBuffer(F32(value.number));
            pending.set(PendingText::Float, value.number);
         }
         else
         {
            gStringStack.setStringValue(value.text);
            into->setStringValue(gStringStack.getStringValue());
            pending.kind = PendingText::Written;
         }
         D_NEXT();
      }
      // The texts: each writes the current string, or steps the string
      // stack, as its instruction does in the interpreter.
      L_DirectTextLocal:
      {
         // (A parameter waiting as a number or a text is read as it waits.)
         const U64 bit = U64(1) << o->a;
         if (!slots[o->a] && (activation.lazy & bit))
            numberText(F64(F32(numbers[o->a])));
         else if (!slots[o->a] && (activation.lazyText & bit))
            gStringStack.setStringValue(texts[o->a]);
         else
         {
            D_LOCAL(entry, o->a, o->flags & DirectCreate);
            variableText(entry);
         }
         pending.kind = PendingText::Written;
         D_NEXT();
      }
      L_DirectTextGlobal:
      {
         DirectGlobal& global = *static_cast<DirectGlobal*>(o->site);
         D_SYNC();
         VariableEntry* entry = cachedGlobal(global);
         if (!entry)
            entry = findGlobal(global, (o->flags & DirectCreate) != 0);
         variableText(entry);
         pending.kind = PendingText::Written;
         D_NEXT();
      }
      L_DirectTextConst:
         gStringStack.setStringValue(o->text);
         pending.kind = PendingText::Written;
         D_NEXT();
      L_DirectTextFloat:
         numberText(gFloatStack[--floatTop]);
         pending.kind = PendingText::Written;
         D_NEXT();
      L_DirectTextInt:
         setIntText(S32(U32(gIntStack[--intTop])));
         pending.kind = PendingText::Written;
         D_NEXT();
      L_DirectTextAdvance:
         pending.write();
         gStringStack.advance();
         D_NEXT();
      L_DirectTextAdvanceChar:
         pending.write();
         gStringStack.advanceChar(char(o->a));
         D_NEXT();
      L_DirectTextRewind:
         gStringStack.rewind();
         D_NEXT();
      L_DirectTextCompare:
         D_PUSH_INT(S64(gStringStack.compare()));
         D_NEXT();
      L_DirectTextStore:
      {
         D_SYNC();
         pending.write();
         VariableEntry* into;
         if (o->flags & DirectIntoGlobal)
         {
            DirectGlobal& global = *static_cast<DirectGlobal*>(o->site);
            if (!(into = cachedGlobal(global)))
               into = findGlobal(global, true);
         }
         else if (!(into = slots[o->a]))
            into = findDirectLocal(activation, o->a, true);
         into->setStringValue(gStringStack.getStringValue());
         D_NEXT();
      }
      L_DirectTextField:
      {
         D_FIELD_ENTRY(field);
         gStringStack.setStringValue(field ? field->text() : "");
         pending.kind = PendingText::Written;
         D_NEXT();
      }
      L_DirectTextFieldStore:
      {
         // The receiver is found above the text to store, as the
         // interpreter finds it (a hand-over there finds the string stack
         // as the interpreter has it at the receiver).
         pending.write();
         gStringStack.advance();
         D_FIELD_ENTRY(field);
         pending.kind = PendingText::Written;
         gStringStack.rewindTerminate();
         if (fieldObject)
         {
            // (An empty text removes the field.)
            const char* const text = gStringStack.getStringValue();
            if (text[0])
               field->setText(text);
            else
            {
               D_SYNC();
               fieldObject->setFieldText(site.field, nullptr, text);
               if (gAbort)
                  goto unwind;
            }
         }
         D_NEXT();
      }
      L_DirectTextArgBegin:
         gTextArgument = {true, gStringStack.start, gStringStack.len, gStringStack.savedCount()};
         gStringStack.start += gStringStack.len + 1 + ScriptStringStack::ResultSpace;
         gStringStack.len = 0;
         D_NEXT();
      L_DirectTextArg:
         textArgument(o->a, gDirectArgs[o->a]);
         gStringStack.start = gTextArgument.start;
         gStringStack.len = gTextArgument.length;
         gTextArgument.open = false;
         D_NEXT();
      L_DirectTextToFloat:
         D_SYNC();
         pending.write();
         D_PUSH_FLOAT(textToFloat(gStringStack.getStringValue()));
         D_NEXT();
      L_DirectTextToInt:
         D_SYNC();
         pending.write();
         D_PUSH_INT(S64(textToWord(gStringStack.getStringValue())));
         D_NEXT();
#undef D_FIELD_ENTRY
   }
#undef D_NEXT

resume:
   // The interpreter runs the rest of the body in this frame (a loop's
   // interpreter goes on there).
   D_SYNC();
   pending.write();
   if (loop)
   {
      activation.call->exitIp = resumeIp;
      goto done;
   }
   activation.callIp = resumeIp;
   gResumeFunctionIp = body.functionIp;
   makeDirectFrames(&activation);
   resumeBody(resumeIp, activation.call->functionName, activation.call->ns, activation.call->packageName);
   intTop = gIntTop;
   floatTop = gFloatTop;
   // (The interpreter may have made or deleted anything.)
   tableStamp = 0;
   activation.call->isNumber = false;
   if (gAbort)
      goto unwind;
   goto done;

finish:
   // A number result is written as its text where something reads it.
   if (activation.call->isNumber && (activation.call->forInterpreter || gEvalState.traceOn))
   {
      setIntText(S32(activation.call->number));
      if (!gEvalState.traceOn)
         recordNumberResult(activation.call->number);
      if (activation.call->forInterpreter)
         activation.call->isNumber = false;
   }
   goto done;

unwind:
   gForeignRuns++;
   if (intTop > entryIntTop)
      intTop = entryIntTop;
   if (floatTop > entryFloatTop)
      floatTop = entryFloatTop;
   // (A stop in the middle of a concatenation leaves its saved strings to
   // the interpreter below, which drops what its execution left; one inside
   // an argument list first puts the caller's current string back.)
   if (gTextArgument.open)
   {
      while (gStringStack.savedCount() > gTextArgument.saves)
         gStringStack.rewind();
      gStringStack.start = gTextArgument.start;
      gStringStack.len = gTextArgument.length;
      gTextArgument.open = false;
   }
   gStringStack.setStringValue("");
   activation.call->isNumber = false;
   tableStamp = 0;

done:
#undef D_SYNC
#undef D_FAULT
#undef D_LOCAL
#undef D_LOCAL_FLOAT
#undef D_PUSH_FLOAT
#undef D_PUSH_INT
   gIntTop = intTop;
   gFloatTop = floatTop;
   gDirectTop = activation.below;
   // What the caller may go on knowing: direct bodies make, delete and
   // rename no object.
   activation.call->tableStamp = tableStamp;
   if (loop)
   {
      smCurrentCodeBlock = savedBlock;
      if (!held)
      {
         if (--mDirectRunning == 0 && mRetiredForms)
            freeRetiredForms();
         decRefCount();
      }
      return;
   }
   if (smDebugHooks.popStackFrame)
      smDebugHooks.popStackFrame();
   if (activation.frame)
      gEvalState.popFrame();
   else if (activation.hasEntries)
      for (U32 i = 0; i < localCount; i++)
      {
         VariableEntry* const entry = slots[i];
         if (!entry)
            continue;
         // (A local's entry is never bound to data: only globals are.)
         if (body.spareCount < MaxSpareEntries)
            body.spare[body.spareCount++] = entry;
         else
            VariableEntry::destroy(entry);
      }
   if (gEvalState.traceOn)
      printTrace(false, activation.call->packageName, activation.call->ns, activation.call->functionName, 0, nullptr, gStringStack.getStringValue());

   smCurrentCodeBlock = savedBlock;
   if (savedBlock != this && savedBlock && savedBlock->name)
   {
      writeGlobal(gConFileVar, savedBlock->name);
      writeGlobal(gConRootVar, savedBlock->modPath);
   }
   gCallDepth--;
   if (gCallDepth == 0)
      gAbort = gAbortAll = false;
   if (!held)
   {
      if (--mDirectRunning == 0 && mRetiredForms)
         freeRetiredForms();
      decRefCount();
   }
}

#undef D_OPERATOR_KINDS

// Script text compiled and run as a game runs it: without the breakpoints of
// script_run, which keep the interpreter from running function bodies
// directly (see CodeBlock::runDirect). Its budget of time and memory is
// checked at returns that pop a frame and at console lines; a text with a
// loop outside every function or with an empty body is not run. A loop in a
// function body that neither prints nor calls through the interpreter is
// still bounded only by the fuzzer's time limit.
#include "fuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   fuzz::disarmScriptFunctions();
   fuzz::StepBudget::install(false);
   fuzz::freshWorld();
   fuzz::StepBudget::reset(0xFFFFFFFFu);
   std::string text = fuzz::asText(data, size);
   if (!fuzz::uncountedLoop(text.c_str()))
      Con::evalString(text.c_str(), false, "fuzz.cs");
   Sim::stopSim();
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   for (const auto& [name, text] : fuzz::testScripts(seeds))
      seeds.add(name, text);
   // Functions of numbers and calls, called often enough to run directly,
   // and their ways back to the interpreter.
   seeds.add("direct.cs", "function f(%n) { if (%n < 2) return %n; return f(%n - 1) + f(%n - 2); }\n"
                          "function g(%a, %b) { %c = %a * %b; return f(%c) + getWord(\"1 2\", 1); }\n"
                          "function C::m(%this, %v) { return %v + 1; }\n"
                          "new ScriptObject(O) { class = C; };\n"
                          "function h(%n) { %v = 0; for (%i = 0; %i < %n; %i++) %v = O.m(%v); return %v; }\n"
                          "echo(f(10) SPC g(2, 3) SPC g(1.5, \"x\") SPC h(5) SPC h(-1));\n"
                          "function d(%n) { return (d(%n + 1) + 1) + 1; }\n"
                          "d(0);\n");
   // A loop with calls inside a body that makes and deletes objects: it
   // runs directly from its second pass and hands over to the interpreter.
   seeds.add("directLoop.cs", "function C::a(%this, %v) { return (%v + %this.s) % 7; }\n"
                              "function l(%n)\n"
                              "{\n"
                              "   %o = new ScriptObject() { class = C; s = 3; };\n"
                              "   %v = 0;\n"
                              "   for (%i = 0; %i < %n; %i++)\n"
                              "   {\n"
                              "      %v = %o.a(%v);\n"
                              "      %p = %o;\n"
                              "      %t = \"x\";\n"
                              "      if (%i == 2)\n"
                              "         %o.delete();\n"
                              "   }\n"
                              "   return %v SPC %t;\n"
                              "}\n"
                              "echo(l(5) SPC l(0));\n");
   // Globals read, written, passed and used as receivers by direct bodies,
   // deleted and rewritten by a callee between uses, and one bound to the
   // engine's data.
   seeds.add("directGlobals.cs", "function C::m(%this, %v) { $n++; $t = %v; return $n + %v; }\n"
                                 "function k() { deleteVariables(\"$o\"); $s = \"x\"; return 1; }\n"
                                 "function g(%v)\n"
                                 "{\n"
                                 "   $s += %v * $m;\n"
                                 "   %r = $o.m($s) + k() + $o.m($s);\n"
                                 "   $Con::printLevel = %v;\n"
                                 "   $c = $Con::printLevel;\n"
                                 "   return $t;\n"
                                 "}\n"
                                 "$o = new ScriptObject() { class = C; };\n"
                                 "echo(g(2) SPC g(3) SPC g(4) SPC $n SPC $s SPC $c);\n"
                                 "$Con::printLevel = 10;\n");
   // Indexed fields read in a direct body and in a loop (the index a local,
   // a constant and a number), one a field of the class.
   seeds.add("directIndexed.cs", "function C::p(%this, %i) { return %this.c[%i] + %this.c[%i + 1] + %this.c[\"x\"]; }\n"
                                 "function w(%n)\n"
                                 "{\n"
                                 "   %o = new ScriptObject() { class = C; };\n"
                                 "   for (%i = 0; %i < %n; %i++)\n"
                                 "      %o.c[%i] = %i * 2;\n"
                                 "   for (%i = 0; %i < %n; %i++)\n"
                                 "      %s += %o.c[%i] + %o.p(%i) + %o.class[%i & 1];\n"
                                 "   %o.delete();\n"
                                 "   return %s;\n"
                                 "}\n"
                                 "echo(w(6) SPC w(1));\n");
   // Texts concatenated and compared in direct bodies: stored into locals,
   // globals and fields, given as arguments (one long), returned, taken
   // from calls, and a field of the class read inside a concatenation.
   seeds.add("directTexts.cs", "function C::t(%this, %a) { %this.s = %a @ %this.s; return %this.s SPC %a; }\n"
                               "function d(%x) { return %x * 2; }\n"
                               "function x(%o, %k)\n"
                               "{\n"
                               "   %s = \"e\" @ %k TAB %k * 0.5 NL d(%k) @ %o.s;\n"
                               "   $g = %s @ $g;\n"
                               "   %r = %o.t(%s @ %s @ %s, \"k\" SPC %k);\n"
                               "   if (%r $= (%s @ \"\") || d(%k) !$= %k)\n"
                               "      %o.u = \"m\" @ %o.friction @ %r;\n"
                               "   return %s @ strlen($g);\n"
                               "}\n"
                               "%o = new ScriptObject() { class = C; };\n"
                               "for (%i = 0; %i < 5; %i++)\n"
                               "   %z = x(%o, %i - 1.5) @ %z;\n"
                               "echo(strlen(%z) SPC x(%o, \"\"));\n"
                               "%o.delete();\n");
   // Counted loops whose statements store an integer operator's result of
   // two locals (`%x = (%a + %b) % K;`), with integers, fractions, texts,
   // and a recursion that fills the value stacks before one runs.
   seeds.add("directWhole.cs", "function s(%n, %h)\n"
                               "{\n"
                               "   %a = 16777200; %t = \"12x\";\n"
                               "   for (%i = 0; %i < %n; %i++)\n"
                               "   {\n"
                               "      %s = (%s + %i) % 1000003;\n"
                               "      %a = (%a - %i) % 16777259;\n"
                               "      %b = (%i * %h) & 255;\n"
                               "      %c = (%t + %c) ^ 5;\n"
                               "      %f = %f + 0.25;\n"
                               "   }\n"
                               "   return %s SPC %a SPC %b SPC %c SPC %f;\n"
                               "}\n"
                               "function p(%n) { if (%n !$= 511) return (p(%n + 1) + 1) + 1; return s(3, 0.5) + 1; }\n"
                               "echo(s(100, 0.5) SPC s(\"x\", 3) SPC s(50, \"\"));\n"
                               "p(0);\n");
}

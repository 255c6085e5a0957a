// What the interpreter's fast paths must leave as it was: the text of
// numbers crossing calls, locals reached by name, method receivers looked up
// afresh, tracing, and runaway recursion.
function parityShow(%x)
{
   return %x @ "|" @ (%x + 0) @ "|" @ (%x * 1);
}

function parityNumbers()
{
   %a = 1234567;
   echo(parityShow(%a + 0));
   echo(parityShow(%a));
   %i = 999999;
   %i++;
   echo(%i);
   %f = 0.1;
   echo(parityShow(%f * 3));
   %n = -5;
   echo(parityShow(%n));
   echo(parityShow(%n - 0.5));
   %big = 16777217;
   echo(parityShow(%big));
   %big++;
   echo(%big);
   echo(parityShow(1 / 3));
   echo(parityShow(-0.0));
   %z = -0.0;
   %h = 0.1;
   %q = 2147483647;
   %w = -2147483648;
   %e = 1e10;
   echo(%z SPC %h SPC %q SPC %w SPC %e);
   %q++;
   %h *= 3;
   echo(%q SPC %h);
   %s = "12abc";
   echo(parityShow(%s));
   echo(%s + 1);
}
parityNumbers();

// Locals are found by name: eval, array names built at run time.
function parityLocals(%p)
{
   %local = "here";
   %seen = %p;
   eval("echo(\"eval sees \" @ %local @ \" and \" @ %p);");
   %arr[2] = "two";
   %k = 2;
   echo(%arr[%k] @ " " @ %arr2);
   %arr[%k, "x"] = "pair";
   echo(%arr2_x);
   for (%j = 0; %j < 3; %j++)
      %sum[%j] = %j * 10;
   echo(%sum0 + %sum1 + %sum2);
}
parityLocals("param");

// Method receivers: deleted, renamed and re-created between calls at the
// same call site (the methods live in the objects' name namespaces).
function ParityObj::who(%this) { return "obj " @ %this.getName() @ " " @ %this.tag; }
function ParityOther::who(%this) { return "other " @ %this.getName() @ " " @ %this.tag; }
function parityAsk(%target)
{
   return %target.who();
}
new ScriptObject(ParityObj) { tag = "first"; };
echo(parityAsk("ParityObj"));
ParityObj.delete();
echo("[" @ parityAsk("ParityObj") @ "]");
new ScriptObject(ParityObj) { tag = "second"; };
echo(parityAsk("ParityObj"));
ParityObj.setName("ParityOther");
echo("[" @ parityAsk("ParityObj") @ "]");
echo(parityAsk("ParityOther"));
%id = ParityOther.getId();
echo(parityAsk(%id) $= parityAsk("ParityOther"));
echo(parityAsk(%id + 0) $= parityAsk("ParityOther"));
ParityOther.delete();
echo("[" @ parityAsk(%id) @ "]");
echo("[" @ parityAsk(%id + 0) @ "]");
for (%r = 0; %r < 3; %r++)
{
   new ScriptObject(ParityObj) { tag = %r; };
   echo(parityAsk("ParityObj"));
   ParityObj.delete();
}

// Tracing prints the arguments and results as text.
function parityTraced(%a, %b)
{
   return %a * %b;
}
trace(1);
parityTraced(2.5, 4);
parityTraced(1234567 + 0, 1);
trace(0);

// Numbers that cross calls as arguments and results: the callee reads the
// same text and the same number views whether the caller made the text from
// an integer, a float, a number variable or a string.
function parityViews(%v)
{
   return %v @ "|" @ (%v + 0) @ "|" @ (%v | 0) @ "|" @ (%v $= "") @ "|" @ strlen(%v);
}
function parityPlus(%v, %w)
{
   return %v + %w;
}
function parityMask(%v)
{
   return %v & 255;
}
function parityTyped()
{
   %int = 41;
   %int++;
   %neg = -7;
   %neg |= 0;
   %flt = 2.5;
   %flt *= 2;
   %str = "42";
   echo(parityViews(%int));
   echo(parityViews(%neg));
   echo(parityViews(%neg * 1));
   echo(parityViews(%flt));
   echo(parityViews(%flt + 0.25));
   echo(parityViews(%str));
   echo(parityViews(999999 + 1));
   echo(parityViews(-1000000 + 1));
   echo(parityViews(-0.0 * 1));
   echo(parityViews(4294967295 | 0));
   echo(parityViews(2147483647 + 1));
   echo(parityViews(parityMask(1000) + 0.5));
   echo(parityViews(parityPlus(3, 4)));
   echo(parityPlus(parityPlus(1, 2), parityMask(-1)) * 2);
   echo(parityMask(parityPlus(-3, 0)) SPC parityMask(parityPlus(1e6, 1)));
   %r = parityPlus(1, 1);
   echo(%r SPC (%r * 3) SPC parityViews(%r));
}
parityTyped();

// A result is the callee's own: a number result of a call the callee
// dropped is not taken for the text it returns (same length, same place).
function parityDropsNumber()
{
   parityPlus(20, 6);
   return "ab";
}
function parityKeepsText(%v)
{
   parityPlus(%v, 1);
   return %v @ "";
}
function parityGlobalParam($parityGlobal, %v)
{
   return $parityGlobal + %v;
}
function parityResults()
{
   %s = parityDropsNumber();
   echo(%s SPC parityDropsNumber() + 0 SPC parityKeepsText(12) + 1 SPC (parityKeepsText(-3) * 2));
   echo(parityGlobalParam(5, 1) SPC $parityGlobal SPC parityPlus(1, 2, 3));
   $Con::warnUndefinedVariables = parityPlus(0, 0);
   %t = parityPlus(1, 1) SPC parityPlus(2, 2);
   echo(%t SPC $Con::warnUndefinedVariables);
   // Results at the edges of the numbers that cross as numbers: read as
   // text, taken as numbers, stored, passed on.
   %edge = parityPlus(999999, 1);
   echo(parityPlus(-0.0, -0.0) SPC parityPlus(0.5, 0.25) * 1 SPC %edge SPC parityPlus(-999998, -1) * 1 SPC
        parityViews(parityPlus(999998, 1)));
}
parityResults();
trace(1);
%tracedInt = 6;
%tracedInt++;
parityPlus(%tracedInt, 1.5 * 2);
parityMask(parityPlus(%tracedInt, -0.5) * 2);
trace(0);

// Loops: their numeric work runs apart from the other instructions, with
// the same values, texts and warnings.
function parityLoops(%n)
{
   %acc = 0;
   %x = 0.5;
   for (%i = 0; %i < %n; %i++)
   {
      %acc = (%acc ^ (%i & 1023)) % 65521;
      %x = %x * 0.999 + 0.25;
      %m = -%i;
      %bits = (~%i) << 2 >> 1;
      %nz = !%i || (%i && %acc);
   }
   echo(%acc SPC %x SPC %i SPC %m SPC %bits SPC %nz);
   %j = 10;
   while (%j > 0.5)
      %j = %j / 2;
   echo(%j);
   for (%f = 0; %f != 1; %f += 0.25)
      %t = %t + %f * 2;
   echo(%t SPC %f);
}
parityLoops(5);
// Every operator in every loop shape: a variable or a constant with the
// operator after it, a constant then a variable, an update, a comparison.
function parityOperators(%n)
{
   %b = 2.5;
   %k = 12;
   for (%i = 1; %i <= %n; %i++)
   {
      %x = %i * 2;
      %f1 = (%b + %x) + (%b - %x) * 10 + (%b * %x) * 100 + (%b / %x) * 1000;
      %f2 = (1.5 + %x) + (1.5 - %x) * 10 + (1.5 * %x) * 100 + (1.5 / %x) * 1000;
      %f3 = (%b + 3) + (%b - 3) * 10 + (%b * 3) * 100 + (%b / 3) * 1000;
      %b += 0.5;
      %b -= 0.25;
      %b *= 1.5;
      %b /= 1.25;
      %j = %i | 0;
      %n1 = (%k ^ %j) + (%k % %j) * 100 + (%k & %j) * 10000 + (%k | %j) * 1000000;
      %n2 = (29 ^ %j) + (29 % %j) * 100 + (29 & %j) * 10000 + (29 | %j) * 1000000;
      %n3 = (%i ^ 6) + (%i % 4) * 100 + (%i & 6) * 10000 + (%i | 6) * 1000000;
      %x = %i * 1;
      %c1 = (%b == %x) + (%b > %x) * 2 + (%b >= %x) * 4 + (%b < %x) * 8 + (%b <= %x) * 16 + (%b != %x) * 32;
      %c2 = (3 == %x) + (3 > %x) * 2 + (3 >= %x) * 4 + (3 < %x) * 8 + (3 <= %x) * 16 + (3 != %x) * 32;
      %c3 = (%i == 3) + (%i > 3) * 2 + (%i >= 3) * 4 + (%i < 3) * 8 + (%i <= 3) * 16 + (%i != 3) * 32;
      %g1 = (%x + 1) + (%b * %i);
      %g2 = (%x + 1) - (%b * %i);
      %g3 = (%x + 1) * (%b * %i);
      %g4 = (%x + 1) / (%b * %i);
      %g5 = (%g6 = (%x + 1) - (%b + %i)) * 2;
      %m1 = (%j | 1) ^ (%k & 7);
      %m2 = (%j | 8) % ((%k & 7) | 1);
      %m3 = (%j | 1) & (%k | 4);
      %m4 = (%j & 1) | (%k & 6);
      %m5 = (%m6 = (%j | 16) % ((%k & 3) | 2)) * 2;
      echo(%f1 SPC %f2 SPC %f3 SPC %b SPC %n1 SPC %n2 SPC %n3 SPC %c1 SPC %c2 SPC %c3);
      echo(%g1 SPC %g2 SPC %g3 SPC %g4 SPC %g5 SPC %g6 SPC %m1 SPC %m2 SPC %m3 SPC %m4 SPC %m5 SPC %m6);
   }
}
parityOperators(4);
// A variable loaded, changed by two operators and stored back, for every
// pair of operators.
function parityAccumulators(%n)
{
   %y = 1.5;
   %z = 0.75;
   %p = 6;
   %q = 5;
   %fAddAdd = 1.25;
   %fAddSub = 1.25;
   %fAddMul = 1.25;
   %fAddDiv = 1.25;
   %fSubAdd = 1.25;
   %fSubSub = 1.25;
   %fSubMul = 1.25;
   %fSubDiv = 1.25;
   %fMulAdd = 1.25;
   %fMulSub = 1.25;
   %fMulMul = 1.25;
   %fMulDiv = 1.25;
   %fDivAdd = 1.25;
   %fDivSub = 1.25;
   %fDivMul = 1.25;
   %fDivDiv = 1.25;
   %iXorXor = 7;
   %iXorMod = 7;
   %iXorAnd = 7;
   %iXorOr = 7;
   %iModXor = 7;
   %iModMod = 7;
   %iModAnd = 7;
   %iModOr = 7;
   %iAndXor = 7;
   %iAndMod = 7;
   %iAndAnd = 7;
   %iAndOr = 7;
   %iOrXor = 7;
   %iOrMod = 7;
   %iOrAnd = 7;
   %iOrOr = 7;
   for (%k = 0; %k < %n; %k++)
   {
      %fresh = (%fresh ^ %p) % %q;
      if (%k > 0)
         %late = (%late ^ %p) % %q;
      %fAddAdd = (%fAddAdd + %y) + %z;
      %fAddSub = (%fAddSub + %y) - %z;
      %fAddMul = (%fAddMul + %y) * %z;
      %fAddDiv = (%fAddDiv + %y) / %z;
      %fSubAdd = (%fSubAdd - %y) + %z;
      %fSubSub = (%fSubSub - %y) - %z;
      %fSubMul = (%fSubMul - %y) * %z;
      %fSubDiv = (%fSubDiv - %y) / %z;
      %fMulAdd = (%fMulAdd * %y) + %z;
      %fMulSub = (%fMulSub * %y) - %z;
      %fMulMul = (%fMulMul * %y) * %z;
      %fMulDiv = (%fMulDiv * %y) / %z;
      %fDivAdd = (%fDivAdd / %y) + %z;
      %fDivSub = (%fDivSub / %y) - %z;
      %fDivMul = (%fDivMul / %y) * %z;
      %fDivDiv = (%fDivDiv / %y) / %z;
      %iXorXor = (%iXorXor ^ %p) ^ %q;
      %iXorMod = (%iXorMod ^ %p) % %q;
      %iXorAnd = (%iXorAnd ^ %p) & %q;
      %iXorOr = (%iXorOr ^ %p) | %q;
      %iModXor = (%iModXor % %p) ^ %q;
      %iModMod = (%iModMod % %p) % %q;
      %iModAnd = (%iModAnd % %p) & %q;
      %iModOr = (%iModOr % %p) | %q;
      %iAndXor = (%iAndXor & %p) ^ %q;
      %iAndMod = (%iAndMod & %p) % %q;
      %iAndAnd = (%iAndAnd & %p) & %q;
      %iAndOr = (%iAndOr & %p) | %q;
      %iOrXor = (%iOrXor | %p) ^ %q;
      %iOrMod = (%iOrMod | %p) % %q;
      %iOrAnd = (%iOrAnd | %p) & %q;
      %iOrOr = (%iOrOr | %p) | %q;
   }
   echo(%fresh SPC %late);
   echo(%fAddAdd SPC %fAddSub SPC %fAddMul SPC %fAddDiv SPC %fSubAdd SPC %fSubSub SPC %fSubMul SPC %fSubDiv);
   echo(%fMulAdd SPC %fMulSub SPC %fMulMul SPC %fMulDiv SPC %fDivAdd SPC %fDivSub SPC %fDivMul SPC %fDivDiv);
   echo(%iXorXor SPC %iXorMod SPC %iXorAnd SPC %iXorOr SPC %iModXor SPC %iModMod SPC %iModAnd SPC %iModOr);
   echo(%iAndXor SPC %iAndMod SPC %iAndAnd SPC %iAndOr SPC %iOrXor SPC %iOrMod SPC %iOrAnd SPC %iOrOr);
}
parityAccumulators(3);
$Con::warnUndefinedVariables = true;
function parityUndefinedInLoop()
{
   for (%i = 0; %i < 2; %i++)
   {
      %s = %s + %undefinedHere * 2;
      %u = (%u ^ %i) % 7;
   }
   return %s SPC %u;
}
echo(parityUndefinedInLoop());
$Con::warnUndefinedVariables = false;

// Bodies of numbers and calls only: the texts of numbers crossing them, text
// arguments and results, callees of every other kind, frames that appear by
// name as soon as anything else runs, tracing switched on inside them, a
// callee defined again, method receivers that change, undefined locals.
// (Each runs twice: a call site's first run resolves its function.)
function parityLeaf(%a, %b) { return %a * 1000 + %b; }
function parityPass(%v) { return %v; }
function parityTwice(%x) { return parityLeaf(%x, %x + 0.5) + parityPass(%x); }
function parityStore(%x) { %kept = parityPass(%x); %n = parityLeaf(1, 2); return %kept; }
echo(parityPass(1234567 + 0) SPC parityPass(1 / 3) SPC parityPass(-0.0) SPC parityPass("12abc") SPC parityPass());
echo(parityTwice(3) SPC parityTwice(999.5) SPC parityTwice(-1e7) SPC parityTwice("2x"));
echo(parityStore(0.25) SPC parityStore("text") SPC parityStore(1e6) SPC parityLeaf("1e3", "x"));
function parityNative(%x) { return getWord(%x, 1) + 1; }
echo(parityNative("4 5 6") SPC parityNative(7));
function parityDeep3(%n) { backtrace(); return %n + 1; }
function parityDeep2(%n) { return parityDeep3(%n * 2) + 1; }
function parityDeep1(%n) { %before = %n - 1; return parityDeep2(%n + 1) + %before; }
echo(parityDeep1(1));
echo(parityDeep1(2));
function parityEvalLocal(%p) { %q = %p * 2; return eval("return %q + %p;"); }
echo(parityEvalLocal(21) SPC parityEvalLocal(1));
function parityTraceInner(%x) { trace(1); return %x + 1; }
function parityTraceOuter(%x) { return parityTraceInner(%x) * 2; }
echo(parityTraceOuter(5));
trace(0);
echo(parityTraceOuter(6));
trace(0);
function parityDefined() { return 1; }
function parityUses() { return parityDefined() + 10; }
echo(parityUses());
eval("function parityDefined() { return 2.5; }");
echo(parityUses());
function ParityCounter::bump(%this, %v) { return %v + 1; }
function ParityCounterToo::bump(%this, %v) { return %v + 100; }
function parityBumps(%n)
{
   %v = 0;
   for (%i = 0; %i < %n; %i++)
      %v = ParityCounterObj.bump(%v);
   return %v;
}
new ScriptObject(ParityCounterObj) { class = ParityCounter; };
echo(parityBumps(3));
ParityCounterObj.delete();
echo("[" @ parityBumps(2) @ "]");
new ScriptObject(ParityCounterObj) { class = ParityCounterToo; };
echo(parityBumps(2));
ParityCounterObj.delete();
$Con::warnUndefinedVariables = true;
function parityUndefinedDirect(%a) { return %a + %nothing; }
echo(parityUndefinedDirect(1));
$Con::warnUndefinedVariables = false;

// Fields read and written through the same sites: numbers with texts of
// every kind, one site reaching several objects, texts that are not plain
// numbers, fields removed and added again, a field changed by a method,
// indexed fields, fields of the class, and objects deleted or renamed
// between reads.
function ParityBody::step(%this, %dt)
{
   %this.x = %this.x + %this.vx * %dt;
   %this.n += 1;
   %this.vx = -%this.vx * 0.5;
   return %this.x @ "|" @ (%this.x + 0) @ "|" @ (%this.x | 0) @ "|" @ %this.n @ "|" @ %this.vx;
}
function parityNamedX()
{
   return "[" @ ParityNamed.x @ "]";
}
function parityFields()
{
   %a = new ScriptObject() { class = ParityBody; x = 1; vx = 3; };
   %b = new ScriptObject() { class = ParityBody; x = "12abc"; vx = "0x10"; n = "1e3"; };
   for (%i = 0; %i < 3; %i++)
   {
      echo(%a.step(0.25));
      echo(%b.step(0.1));
   }
   %a.x = "";
   echo("[" @ %a.x @ "]" @ (%a.x + 5));
   %a.x = 2.5;
   echo(%a.step(1));
   %a.setFieldValue("x", "7.5e1");
   echo(%a.x + 1);
   %a.x = 99999.5;
   echo(%a.x);
   %a.x += 900000.25;
   echo(%a.x SPC (%a.x + 0));
   %a.x = 1 / 64;
   echo(%a.x);
   %a.x = 1 / 128;
   echo(%a.x);
   %a.x = -1 / 3;
   echo(%a.x SPC %a.getFieldValue("x"));
   for (%i = 0; %i < 4; %i++)
      %a.item[%i] = %i * 1.5;
   %sum = 0;
   for (%i = 0; %i < 4; %i++)
      %sum += %a.item[%i];
   echo(%sum SPC %a.item2 SPC %a.item[3]);
   echo(%a.class);
   %id = %b;
   %b.delete();
   echo("[" @ %id.x @ "]");
   %c = new ScriptObject() { x = 4; };
   echo(%c.x * 2);
   %a.delete();
   %c.delete();
   new ScriptObject(ParityNamed) { x = 3; };
   echo(parityNamedX());
   ParityNamed.delete();
   echo(parityNamedX());
   new ScriptObject(ParityNamed) { x = 4; };
   echo(parityNamedX());
   ParityNamed.setName("ParityRenamed");
   echo(parityNamedX());
   ParityRenamed.delete();
}
parityFields();

// Game-object bodies: fields read, written and changed by operators in
// bodies of numbers and fields alone, with short-circuit tests, a bare end
// whose result is the last text written, constant texts stored, integer
// operators, receivers held as numbers, as texts and as names, fields not
// made yet, fields of the class, and an object deleted by its own method.
function ParityMover::update(%this, %dt)
{
   %this.x = %this.x + %this.vx * %dt;
   %this.y += %this.vy * %dt;
   if (%this.x < 0 || %this.x > 10)
      %this.vx = -%this.vx;
   if (%this.y >= 0 && %this.y <= 10)
      %this.inside = "yes";
   else
      %this.inside = "no";
   %this.ticks++;
   %this.bits |= %this.ticks;
   %this.bits %= 5;
}
function ParityMover::nudge(%this, %by)
{
   %this.x -= %by;
}
function ParityMover::touch(%this)
{
   %t = %this.y * 1;
}
function ParityMover::idle(%this)
{
   %this.state = "idle";
}
function ParityMover::twice(%this, %dt)
{
   %this.update(%dt);
   %this.update(%dt);
}
function ParityMover::recheck(%this)
{
   return ParityNamedMover.x + %this.x * 2;
}
function ParityMover::grow(%this)
{
   %this.size = %this.size * 2 + 1;
   %this.name2 = %this.size;
}
function ParityMover::vanish(%this)
{
   %this.delete();
   %this.x = 5;
   return %this.x + 1;
}
function parityPoke(%o)
{
   %o.x += 2;
   %o.y = %o.x * 3;
   return %o.y + %nothing.x;
}
function parityDescribe(%o)
{
   return %o.x SPC %o.y SPC %o.vx SPC %o.inside SPC %o.ticks SPC %o.bits SPC (%o.x | 0) SPC (%o.y + 0);
}
function parityMovers()
{
   %m = new ScriptObject() { class = ParityMover; x = 9; y = "1.5"; vx = 3; vy = -0.75; ticks = 0; bits = 0; };
   for (%i = 0; %i < 6; %i++)
   {
      echo("[" @ %m.update(0.5) @ "] " @ parityDescribe(%m));
      echo("[" @ %m.nudge(0.125) @ "] [" @ %m.touch() @ "] [" @ %m.idle() @ "]");
   }
   echo("[" @ %m.twice(0.25) @ "] " @ parityDescribe(%m) SPC %m.state);
   %text = "" @ %m;
   echo("[" @ %text.update(1) @ "] " @ parityDescribe(%m));
   new ScriptObject(ParityNamedMover) { class = ParityMover; x = 1.25; size = 1; };
   echo(ParityNamedMover.recheck() SPC %m.recheck());
   ParityNamedMover.x = 1e3;
   echo(%m.recheck());
   for (%i = 0; %i < 3; %i++)
      echo("[" @ ParityNamedMover.grow() @ "] " @ ParityNamedMover.size SPC ParityNamedMover.name2);
   ParityNamedMover.delete();
   echo(%m.recheck());
   %fresh = new ScriptObject() { class = ParityMover; };
   echo("[" @ %fresh.update(1) @ "] " @ parityDescribe(%fresh));
   echo("[" @ %fresh.update(1) @ "] " @ parityDescribe(%fresh));
   %fresh.x = 1 / 3;
   %fresh.vx = 1e7;
   echo("[" @ %fresh.update(1) @ "] " @ parityDescribe(%fresh));
   %fresh.delete();
   %gone = new ScriptObject() { class = ParityMover; x = 1; };
   echo("[" @ %gone.vanish() @ "] " @ isObject(%gone));
   echo("[" @ %m.update(0.5) @ "] " @ parityDescribe(%m));
   echo(parityPoke(%m) SPC %m.x SPC %m.y);
   %m.delete();
   echo("[" @ %m.update(0.5) @ "]");
   echo(parityPoke(%m) SPC parityPoke(""));
   $Con::warnUndefinedVariables = true;
   echo(parityPoke(0));
   $Con::warnUndefinedVariables = false;
}
parityMovers();

// Loops with calls inside bodies the interpreter runs (they make and delete
// objects): from their second pass they run directly in the body's frame.
// Receivers held as numbers, texts and names, objects deleted and made
// again inside the loop, callees that are not direct (natives, a trace
// switched on), returns, breaks and continues inside, variables first made
// inside the loop and read after it, undefined variables, nested loops, and
// a loop that needs the interpreter on every pass.
function ParityTally::add(%this, %v) { return (%v + %this.step) % 1000; }
function ParityTally::note(%this, %v) { %this.last = %v; }
function ParityTally::run(%this, %n)
{
   %this.total = 0;
   for (%i = 0; %i < %n; %i++)
      %this.total += %this.add(%i);
   return %this.total;
}
function parityRemakeNamed(%step)
{
   if (isObject(ParityNamedTally))
      ParityNamedTally.delete();
   new ScriptObject(ParityNamedTally) { class = ParityTally; step = %step; };
}
function parityTraceAt(%i)
{
   if (%i == 2)
      trace(1);
   return %i;
}
function parityFind(%t, %want)
{
   for (%i = 0; %i < 50; %i++)
   {
      if (%i % 3 == 0)
         continue;
      %v = %t.add(%i);
      if (%v == %want)
         return %i;
      if (%i > 40)
         break;
   }
   return -1 SPC %i SPC %v;
}
function parityTallies(%n)
{
   %t = new ScriptObject() { class = ParityTally; step = 7; };
   %u = new ScriptObject() { class = ParityTally; step = 1.5; };
   %v = 0;
   %sum = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %v = %t.add(%v);
      %w = %u.add(%i);
      %sum = (%sum + %v) % 100000;
      %t.note(%w);
      if (%i == 3)
         %made = %i * 2;
   }
   echo(%v SPC %w SPC %sum SPC %made SPC %t.last SPC %i);
   echo(%t.run(9) SPC %u.run(4) SPC parityFind(%t, 23) SPC parityFind(%t, 5000));
   // Nested loops, and the same site reaching two objects.
   %acc = 0;
   for (%y = 0; %y < 3; %y++)
      for (%x = 0; %x < 4; %x++)
      {
         %acc = %t.add(%acc + %x * %y);
         %acc = %u.add(%acc);
      }
   echo(%acc);
   // A name, deleted and made again inside the loop by a callee that is
   // not direct.
   parityRemakeNamed(1);
   %named = "ParityNamedTally";
   %r = 0;
   for (%i = 0; %i < 6; %i++)
   {
      %r = ParityNamedTally.add(%r) + %named.add(0);
      if (%i == 2)
         parityRemakeNamed(100);
   }
   echo(%r SPC ParityNamedTally.step);
   ParityNamedTally.delete();
   // The receiver deleted inside the loop, then undefined.
   %v = 0;
   for (%i = 0; %i < 5; %i++)
   {
      %v = %t.add(%v);
      if (%i == 2)
         %t.delete();
   }
   echo("[" @ %v @ "] " @ isObject(%t));
   $Con::warnUndefinedVariables = true;
   for (%i = 0; %i < 3; %i++)
      %v = %nobody.add(%i) + %u.add(%nothing);
   $Con::warnUndefinedVariables = false;
   echo("[" @ %v @ "]");
   // A native call on every pass; a trace switched on inside.
   %s = 0;
   for (%i = 0; %i < 100; %i++)
      %s = getWord(%s SPC "x", 0) + %u.add(%i);
   echo(%s);
   for (%i = 0; %i < 4; %i++)
      %s = %u.add(parityTraceAt(%i));
   trace(0);
   echo(%s);
   %u.delete();
}
parityTallies(20);
parityTallies(1);

// Locals copied into locals and constant texts stored into locals, in
// direct bodies and loops: numbers stay the numbers they were, texts are
// copied, a bare end returns the last text, an undefined local is warned of
// once, and a receiver copied from one of two objects finds the right one.
function parityLastCopy(%a) { %b = %a; }
function parityLastText(%a) { %b = %a; %c = "done"; }
function parityCopies(%a)
{
   %b = %a;
   %a = %a;
   %c = %b + 1;
   %word = running;
   %d = %nothing;
   %e = %word;
   return %b SPC %c SPC %word SPC "[" @ %d @ "]" SPC %e SPC %a;
}
function parityCopyLoop(%n)
{
   %t = new ScriptObject() { class = ParityTally; step = 3; };
   %u = new ScriptObject() { class = ParityTally; step = 5; };
   %sum = 0;
   for (%i = 0; %i < %n; %i++)
   {
      if (%i & 1)
         %o = %t;
      else
         %o = %u;
      %state = "odd";
      %sum += %o.add(%i);
      %last = %o;
   }
   echo(%sum SPC (%last == %t) SPC (%last == %u) SPC %state);
   %t.delete();
   %u.delete();
}
echo(parityLastCopy(1.5) SPC parityLastCopy(12345678) SPC parityLastCopy("abc") SPC parityLastCopy(0.1) SPC parityLastText(4));
echo(parityLastCopy(-0) SPC parityLastCopy(7) SPC parityLastText("x"));
$Con::warnUndefinedVariables = true;
echo(parityCopies(2.5));
echo(parityCopies("text"));
echo(parityCopies(1e7));
$Con::warnUndefinedVariables = false;
parityCopyLoop(10);
parityCopyLoop(1);

// Indexed fields read in bodies of numbers and fields and in loops with
// fields: the index from a local (numbers, texts, undefined), a constant and
// a number expression, elements not made, elements of a field of the class,
// receivers that are no object, named receivers, an object deleted inside
// the loop, and the text a bare end returns (the index's, the last text
// written).
function ParityGrid::pair(%this, %i) { return %this.cell[%i] + %this.cell[%i + 1] * 10; }
function ParityGrid::corner(%this) { return %this.cell["0"] + %this.cell[2 * 1] + %this.cell[4 & 6]; }
function ParityGrid::scaled(%this, %i) { %v = %this.cell[%i] * 2; }
function ParityGrid::flag(%this, %i) { return %this.class[%i] + %this.cell[%i]; }
function parityGridNamed(%i) { return ParityGridNamed.cell[%i] + 0; }
function parityIndexed(%n)
{
   %g = new ScriptObject() { class = ParityGrid; };
   for (%i = 0; %i < %n; %i++)
      %g.cell[%i] = %i * 2.5;
   %g.cell["x"] = 7;
   %g.cell[-1] = 0.125;
   %g.cell[0.5] = 1000;
   %sum = 0;
   for (%i = -1; %i < %n + 1; %i++)
      %sum += %g.cell[%i] + %g.cell[%i * 0.5] + %g.cell[%i | 0];
   echo("sum" SPC %sum);
   for (%i = 0; %i < 3; %i++)
      echo(%g.pair(%i) SPC %g.corner() SPC "[" @ %g.scaled(%i) @ "]" SPC %g.flag(%i));
   echo("[" @ %g.scaled("x") @ "]" SPC %g.pair("x") SPC "[" @ %g.scaled(-0.5 * 2) @ "]" SPC %g.pair(0.25 * 2));
   %flags = 0;
   for (%i = 0; %i < 3; %i++)
      %flags += %g.class[%i] * (%i + 1) + %g.cell[%i];
   echo("class" SPC %flags);
   $Con::warnUndefinedVariables = true;
   for (%i = 0; %i < 2; %i++)
      %u += %nothing.cell[%i] + %g.cell[%unsetIndex] + %g.cell[%i];
   echo("undefined" SPC %u SPC %g.pair(%unsetIndex));
   $Con::warnUndefinedVariables = false;
   %t = 0;
   for (%i = 0; %i < 4; %i++)
   {
      %t += %g.cell[%i] + 1;
      if (%i == 1)
         %g.delete();
   }
   echo("deleted" SPC %t SPC (%g.cell[1] + 0));
   new ScriptObject(ParityGridNamed) { cell3 = 5; };
   %t = 0;
   for (%i = 0; %i < 4; %i++)
   {
      %t += parityGridNamed(3) + ParityGridNamed.cell[%i];
      if (%i == 1)
      {
         ParityGridNamed.delete();
         new ScriptObject(ParityGridNamed) { cell3 = 50; cell2 = 1; };
      }
   }
   echo("named" SPC %t);
   ParityGridNamed.delete();
   echo("gone" SPC parityGridNamed(3));
}
parityIndexed(6);
parityIndexed(1);

// Operators joined with what comes before them in bodies of numbers and
// calls: a local taken by an operator, a number made an integer for an
// integer operator (large, negative, fractional, zero divisors), a local
// changed by a constant and stored back (undefined first, warned once).
function parityJoinedOps(%a, %b)
{
   %x = %a * 2;
   %x = %x * 3;
   %x++;
   %x--;
   %x = %x / 4;
   %u = %u + 1;
   %m = (%a + %b) % 7;
   %n = (%a * 1e10) % 1000;
   %o = (%b - 0.5) % (%a | 0);
   %p = ((%a + 0.75) ^ 5) + ((%b * 3) & 6) + ((%a - 1) | 8);
   %q = %a - %b;
   return %x SPC %u SPC %m SPC %n SPC %o SPC %p SPC %q SPC (%b / %a);
}
function parityJoinedLoop(%n)
{
   %o = new ScriptObject() { class = ParityTally; step = 3; };
   %s = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %s = (%s + %o.add(%i)) % 97;
      %t = %t * 2;
      %w += %i / 2;
   }
   %o.delete();
   return %s SPC %t SPC %w;
}
$Con::warnUndefinedVariables = true;
for ($parityJ = 0; $parityJ < 2; $parityJ++)
{
   echo(parityJoinedOps(5, 2.5));
   echo(parityJoinedOps(-3.25, 1e6));
   echo(parityJoinedOps(0, -7));
   echo(parityJoinedLoop(6));
}
$Con::warnUndefinedVariables = false;

// Parameters that reach a body of numbers and calls as numbers or as texts
// of the caller (its locals and constants) and are read, stored into, passed
// on, given twice or left out; read by name once anything else runs (a
// native call, eval); receivers given as ids and names.
function ParityLazy::get(%this, %k) { return %this.base + %k; }
function ParityLazy::hop(%this, %n) { %r = %this.get(%n); return %r + %this.base; }
function ParityLazy::self(%this, %n) { return %this; }
function parityLazyInner(%t, %n) { %m = %n * 2; return %t; }
function parityLazyOuter(%t, %n) { %k = parityLazyInner(%t, %n + 1); return parityLazyInner(%k, 0); }
function parityLazyWord(%t, %i) { %j = %i + 1; return getWord(%t, %j); }
function parityLazyWords(%t) { %a = parityLazyWord(%t, 0); %b = parityLazyWord("x y z", 1); return %a; }
function parityLazyEval(%a, %b) { %c = %a * 2; return eval("return %a + %b + %c;"); }
function parityLazyEvals(%t) { return parityLazyEval(%t, 4) + parityLazyEval(3, %t); }
function parityLazyDup(%a, %a) { return %a; }
function parityLazyDups(%t) { %x = parityLazyDup(%t, 5); %y = parityLazyDup(5, %t); return %x * 10 + %y; }
function parityLazyFew(%a, %b) { return %b + %a; }
function parityLazyFews(%t) { return parityLazyFew(%t) + parityLazyFew(1, 2, 3); }
function parityLazyBump(%a, %t) { %a++; %a = %a * 2; %t = 3; return %a + %t; }
function parityLazyInt(%a, %b) { return (%a % 7) | (%b & 12); }
function parityLazyInts(%t) { return parityLazyInt(%t, 13) + parityLazyInt(20, %t); }
function parityLazyHops(%o)
{
   %s = 0;
   for (%i = 0; %i < 3; %i++)
      %s = %s + %o.hop(%i) + ParityLazyNamed.hop(%i);
   %n = ParityLazyNamed.self(1);
   %m = %o.self(2);
   return %s SPC (%n $= "ParityLazyNamed") SPC (%m == %o);
}
new ScriptObject(ParityLazyNamed) { class = ParityLazy; base = 100; };
$parityLazyObj = new ScriptObject() { class = ParityLazy; base = 7; };
$Con::warnUndefinedVariables = true;
for ($parityJ = 0; $parityJ < 2; $parityJ++)
{
   echo(parityLazyOuter("text", 1) SPC parityLazyOuter(42, 1) SPC parityLazyOuter("12abc", 2.5));
   echo(parityLazyWords("a b c d") SPC parityLazyWords(17));
   echo(parityLazyEvals("5") SPC parityLazyEvals(0.5));
   echo(parityLazyDup(1, 2) SPC parityLazyDups("7") SPC parityLazyDups(3));
   echo(parityLazyFews("2") SPC parityLazyFew(6));
   echo(parityLazyBump(4, "x") SPC parityLazyBump("1.5", 9) SPC parityLazyBump());
   echo(parityLazyInts("9") SPC parityLazyInts(-3) SPC parityLazyInt(1e6, 4));
   echo(parityLazyHops($parityLazyObj));
}
$Con::warnUndefinedVariables = false;
$parityLazyObj.delete();
ParityLazyNamed.delete();

// A call site keeps the callee it found while nothing but direct bodies
// runs: a method redefined by eval from inside a callee, a trace switched on
// and off there, and a caller whose object its callee deletes, each seen on
// the next pass.
function ParitySite::bump(%this, %v) { return %v + %this.step; }
function ParitySite::poke(%this, %i)
{
   if (%i == 2)
      eval("function ParitySite::bump(%this, %v) { return %v * 100 + %this.step; }");
   if (%i == 4)
      trace(1);
   if (%i == 5)
      trace(0);
   return %i;
}
function paritySiteLoop(%o)
{
   %s = 0;
   for (%i = 0; %i < 7; %i++)
   {
      %s = %s + %o.bump(%i);
      %o.poke(%i);
   }
   return %s;
}
function ParitySite::sum(%this, %other)
{
   %s = 0;
   for (%i = 0; %i < 3; %i++)
   {
      %s = %s + %this.step;
      if (%i == 1)
         %other.drop(%this);
   }
   return %s SPC isObject(%this);
}
function ParitySite::drop(%this, %victim) { %victim.delete(); return 0; }
new ScriptObject(ParitySiteObj) { class = ParitySite; step = 1; };
echo(paritySiteLoop(ParitySiteObj));
echo(paritySiteLoop(ParitySiteObj));
$paritySiteOther = new ScriptObject() { class = ParitySite; step = 2; };
echo(ParitySiteObj.sum($paritySiteOther));
echo(isObject(ParitySiteObj));
$paritySiteOther.delete();
eval("function ParitySite::bump(%this, %v) { return %v + %this.step; }");

// An object deleted by a callee that hands over to the interpreter, read
// again through the caller's field site on the next pass.
function ParityGone::kill(%this, %n) { %k = %n + 1; %this.delete(); return %k; }
function parityGoneLoop(%o)
{
   %s = 0;
   for (%i = 0; %i < 3; %i++)
   {
      %s = %s + %o.x;
      if (%i == 1)
         %s = %s + %o.kill(%i);
   }
   return %s;
}
echo(parityGoneLoop(new ScriptObject() { class = ParityGone; x = 5; }));
echo(parityGoneLoop(new ScriptObject() { class = ParityGone; x = 7; }));

// Method calls whose receiver is a field: an id kept as a number, an id
// and a name kept as texts, a field changed, emptied or made to name
// nothing between calls, the object named deleted by its own method, the
// holder deleted by the callee, a constant holder, an undefined holder, a
// name too long to copy, and a callee's bare return.
function ParityFrHit::hit(%this, %d) { %this.hp -= %d; return %this.hp + 0; }
function ParityFrHit::parityFrBare(%this, %d) { %this.hp += %d; }
function ParityFrHit::die(%this, %d) { %h = %this.hp + %d; %this.delete(); return %h; }
function ParityFrAlt::hit(%this, %d) { return 1000 + %d; }
function ParityFrHolder::swap(%this, %d) { %this.target = %this.other; return %d; }
function ParityFrHolder::quit(%this, %d) { %this.delete(); return %d; }
function ParityFrHolder::strike(%this, %d)
{
   %s = 0;
   for (%i = 0; %i < 4; %i++)
      %s = %s + %this.target.hit(%d + %i);
   return %s;
}
function ParityFrHolder::stash(%this, %d)
{
   %r = %this.target.parityFrBare(%d);
   return %r;
}
function parityFrLoop(%h, %n)
{
   %s = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %s = %s + %h.target.hit(%i);
      if (%i == 2)
         %h.target = %h.other;
      if (%i == 4)
         %h.target = "";
      if (%i == 5)
         %h.target = 2.5;
      if (%i == 6)
         %h.target = %h.other * 1;
   }
   return %s;
}
function parityFrKill(%h)
{
   %s = 0;
   for (%i = 0; %i < 3; %i++)
      %s = %s + %h.target.die(%i);
   return %s SPC isObject(%h.target);
}
function parityFrHolderGone(%h)
{
   %s = 0;
   for (%i = 0; %i < 3; %i++)
   {
      %s = %s + %h.target.hit(1);
      if (%i == 0)
         %s = %s + %h.quit(10);
   }
   return %s;
}
function parityFrSwapInside(%h)
{
   %s = 0;
   for (%i = 0; %i < 3; %i++)
      %s = %s + %h.target.hit(%h.swap(%i));
   return %s;
}
function parityFrConstant(%n)
{
   %s = 0;
   for (%i = 0; %i < %n; %i++)
      %s = %s + ParityFrNamedHolder.target.hit(%i);
   return %s;
}
function parityFrUndefined()
{
   %s = 0;
   for (%i = 0; %i < 2; %i++)
      %s = %s + %parityFrNobody.target.hit(%i);
   return %s;
}
function parityFrFresh()
{
   %a = new ScriptObject() { class = ParityFrHit; hp = 50; };
   %h = new ScriptObject() { class = ParityFrHolder; };
   %h.target = %a * 1;
   %h.other = %a;
   %t = parityFrLoop(%h, 3) SPC %h.strike(2) SPC %a.hp;
   %a.delete();
   %h.delete();
   return %t;
}
new ScriptObject(ParityFrNamedTarget) { class = ParityFrHit; hp = 100; };
new ScriptObject(ParityFrTargetWithANameTooLongToCopyHere) { class = ParityFrHit; hp = 300; };
$parityFrA = new ScriptObject() { class = ParityFrHit; hp = 20; };
$parityFrB = new ScriptObject() { class = ParityFrAlt; };
$parityFrH = new ScriptObject() { class = ParityFrHolder; target = $parityFrA; other = $parityFrB; };
echo(parityFrLoop($parityFrH, 8) SPC $parityFrA.hp);
$parityFrH.target = "ParityFrNamedTarget";
echo($parityFrH.strike(3) SPC $parityFrH.strike(3) SPC ParityFrNamedTarget.hp);
echo("[" @ $parityFrH.stash(4) @ "]" SPC ParityFrNamedTarget.hp);
$parityFrH.target = "ParityFrTargetWithANameTooLongToCopyHere";
echo($parityFrH.strike(1) SPC ParityFrTargetWithANameTooLongToCopyHere.hp);
$parityFrH.target = $parityFrA;
$parityFrH.other = ParityFrNamedTarget.getId();
echo(parityFrSwapInside($parityFrH) SPC $parityFrH.target SPC $parityFrA.hp);
new ScriptObject(ParityFrNamedHolder) { class = ParityFrHolder; target = "ParityFrNamedTarget"; };
echo(parityFrConstant(3) SPC parityFrConstant(3));
ParityFrNamedHolder.target = $parityFrB;
echo(parityFrConstant(3));
$parityFrK = new ScriptObject() { class = ParityFrHolder; };
$parityFrK.target = new ScriptObject() { class = ParityFrHit; hp = 9; };
echo(parityFrKill($parityFrK));
$parityFrG = new ScriptObject() { class = ParityFrHolder; target = $parityFrA; };
echo(parityFrHolderGone($parityFrG) SPC isObject($parityFrG));
$Con::warnUndefinedVariables = true;
echo(parityFrUndefined());
$Con::warnUndefinedVariables = false;
echo(parityFrFresh() SPC parityFrFresh());
ParityFrNamedHolder.delete();
ParityFrNamedTarget.delete();
ParityFrTargetWithANameTooLongToCopyHere.delete();
$parityFrA.delete();
$parityFrB.delete();
$parityFrH.delete();
$parityFrK.delete();

// Globals in functions of numbers and calls: read as floats and integers,
// stored, changed by operator assignments, missing (read as 0 and "", made
// by a store alone, warned of when asked), texts kept as they are when only
// read, copied to and from locals, passed as arguments and as method
// receivers, changed or deleted by a callee between uses, and bound to the
// engine's own data.
function parityGlobSum(%n)
{
   $parityGlobCount++;
   $parityGlobTotal += %n;
   $parityGlobBits = ($parityGlobBits | %n) ^ 1;
   $parityGlobLast = %n * 1.5;
   $parityGlobMod %= 4;
   return $parityGlobTotal / $parityGlobCount;
}
// (Every global is set or deleted first: the corpus runs in one process.)
$parityGlobCount = 0;
$parityGlobBits = 0;
$parityGlobTotal = "1.50";
$parityGlobMod = 11;
echo(parityGlobSum(2) SPC parityGlobSum(3));
echo($parityGlobCount SPC $parityGlobTotal SPC $parityGlobBits SPC $parityGlobLast SPC $parityGlobMod);

function parityGlobPeek(%k) { return $parityGlobText * %k + ($parityGlobText | 0); }
$parityGlobText = "1.50";
echo(parityGlobPeek(2) SPC $parityGlobText);
$parityGlobText = "  7xyz";
echo(parityGlobPeek(2) SPC $parityGlobText);
$parityGlobText = "1.50";

function parityGlobCopy(%a)
{
   %b = $parityGlobText;
   $parityGlobCopied = %a;
   $parityGlobTwice = $parityGlobText;
   $parityGlobConst = "const";
   %f = %a / 4;
   $parityGlobQuarter = %f;
   return %b;
}
echo(parityGlobCopy(7) SPC $parityGlobCopied SPC $parityGlobTwice SPC $parityGlobConst SPC $parityGlobQuarter);
echo(parityGlobCopy("word") SPC $parityGlobCopied SPC $parityGlobQuarter);

function parityGlobEcho(%x) { return %x; }
function parityGlobArgs(%k)
{
   %a = parityGlobEcho($parityGlobText);
   %b = parityGlobEcho($parityGlobCount);
   %c = parityGlobEcho($parityGlobLast + %k);
   return %a + %b * 100 + %c * 10000;
}
echo(parityGlobArgs(1) SPC parityGlobArgs(2));

// A text given from a global stays the text it was when the callee
// changes that global (the callee uses it only as an argument).
function parityGlobTake(%name)
{
   $parityGlobName = "changed";
   %r = parityGlobEcho(%name);
   return %r;
}
function parityGlobPass() { %r = parityGlobTake($parityGlobName); return %r; }
// (Twice, here and below: a function's first run resolves its calls.)
$parityGlobName = "original";
echo(parityGlobPass() SPC $parityGlobName);
$parityGlobName = "original text";
echo(parityGlobPass() SPC $parityGlobName);

// Missing globals: a read gives 0 or "", an operator assignment and a
// store make them.
function parityGlobMissing()
{
   %x = $parityGlobNever + 1;
   %t = $parityGlobNeverText;
   %n = parityGlobEcho($parityGlobNeverArg);
   $parityGlobMade += 2;
   return %x + %n + $parityGlobMade;
}
deleteVariables("$parityGlobMade");
echo(parityGlobMissing() SPC $parityGlobMade);
$Con::warnUndefinedVariables = true;
deleteVariables("$parityGlobMade");
echo(parityGlobMissing());
$Con::warnUndefinedVariables = false;

// A callee deletes the global or rewrites it between the caller's uses.
function parityGlobKill()
{
   deleteVariables("$parityGlobVictim");
   deleteVariables("$parityGlobVictimNew");
   return 1;
}
function parityGlobRewrite(%v) { $parityGlobVictim = %v; $parityGlobVictimNew = %v; return 2; }
function parityGlobVictims()
{
   %s = $parityGlobVictim;
   %s = %s + parityGlobKill();
   %s = %s + $parityGlobVictim;
   %s = %s * 10 + parityGlobRewrite(5);
   %s = %s + $parityGlobVictim + $parityGlobVictimNew;
   $parityGlobVictim += 1;
   %s = %s + parityGlobKill();
   $parityGlobVictim += 1;
   return %s * 10 + $parityGlobVictim;
}
$parityGlobVictim = 40;
echo(parityGlobVictims() SPC $parityGlobVictim SPC "[" @ $parityGlobVictimNew @ "]");
echo(parityGlobVictims() SPC $parityGlobVictim);

// A global names the receiver of a method call: an id held as a number, a
// name, an id as a text, a name that names nothing, and a callee that
// makes the global name another object between two calls.
function ParityGlobTarget::hit(%this, %d) { %this.hp -= %d; return %this.hp + 0; }
function ParityGlobTarget::swap(%this, %d) { $parityGlobPlayer = $parityGlobOther; return %d; }
function parityGlobHit(%d)
{
   %a = $parityGlobPlayer.hit(%d);
   %b = $parityGlobPlayer.hit(%d + 1);
   return %a * 1000 + %b;
}
function parityGlobSwap()
{
   %s = $parityGlobPlayer.swap(1);
   %s = %s + $parityGlobPlayer.hit(1);
   return %s;
}
new ScriptObject(ParityGlobPlayerObj) { class = ParityGlobTarget; hp = 100; };
new ScriptObject(ParityGlobOtherObj) { class = ParityGlobTarget; hp = 50; };
$parityGlobPlayer = ParityGlobPlayerObj.getId();
echo(parityGlobHit(5) SPC ParityGlobPlayerObj.hp);
$parityGlobPlayer = "ParityGlobPlayerObj";
echo(parityGlobHit(1) SPC ParityGlobPlayerObj.hp);
$parityGlobPlayer = "" @ ParityGlobPlayerObj.getId();
echo(parityGlobHit(1) SPC ParityGlobPlayerObj.hp);
$parityGlobOther = "ParityGlobOtherObj";
echo(parityGlobSwap() SPC parityGlobSwap() SPC ParityGlobPlayerObj.hp SPC ParityGlobOtherObj.hp);
$parityGlobPlayer = "ParityGlobNobody";
echo("[" @ parityGlobHit(1) @ "]");
deleteVariables("$parityGlobPlayer");
echo("[" @ parityGlobHit(1) @ "]");
ParityGlobPlayerObj.delete();
ParityGlobOtherObj.delete();

// Globals bound to the engine's data ($Con::printLevel is an integer):
// stored as numbers and texts, read back through their type (as an
// argument: the interpreter makes that call).
function parityGlobBound(%v)
{
   $parityGlobB0 = $Con::printLevel * 1;
   $Con::printLevel = %v;
   $parityGlobB1 = $Con::printLevel;
   $Con::printLevel += 0.75;
   $parityGlobB2 = $Con::printLevel | 0;
   $Con::printLevel = "12abc";
   %texted = $Con::printLevel;
   $parityGlobB3 = %texted;
   $Con::printLevel = 3.9;
   $parityGlobB4 = parityGlobEcho($Con::printLevel);
   $Con::printLevel = 10;
   return $Con::printLevel;
}
echo(parityGlobBound(2.5) SPC $parityGlobB0 SPC $parityGlobB1 SPC $parityGlobB2 SPC $parityGlobB3 SPC $parityGlobB4);
echo(parityGlobBound("-4") SPC $parityGlobB1 SPC $parityGlobB2);

// A function's result stored into a global.
function parityGlobKeep(%n)
{
   $parityGlobKept = parityGlobEcho(%n * 2);
   $parityGlobKeptText = parityGlobEcho("text");
   return $parityGlobKept;
}
echo(parityGlobKeep(21) SPC parityGlobKeep(0.1) SPC $parityGlobKept SPC $parityGlobKeptText);

// Fields read inside argument lists: a method call whose receiver is a
// field given another field, a function given two fields (as a float and
// as an integer), a field not made yet, fields of the class, no object, an
// object deleted by a callee between reads, and a callee's bare return
// (the reads leave the caller's current string as it was).
function ParityFaTarget::hit(%this, %d) { %this.hp -= %d; return %this.hp + 0; }
function ParityFaHolder::strike(%this)
{
   %s = 0;
   for (%i = 0; %i < 3; %i++)
      %s = %s + %this.target.hit(%this.power);
   return %s;
}
function parityFaPair(%a, %b) { return %a * 1000 + %b; }
function parityFaSum(%o)
{
   %s = parityFaPair(%o.x, %o.y | 0);
   %s = %s + parityFaPair(%o.missing, %o.canSaveDynamicFields);
   %s = %s + parityFaPair(%o.internalName, %parityFaNobody.x);
   %s = %s + parityFaPair(ParityFaNamed.x, ParityFaNamed.y);
   return %s;
}
function parityFaKill(%o) { %o.delete(); return 0; }
function parityFaGone(%o)
{
   %s = parityFaPair(%o.x, %o.y);
   %s = %s + parityFaKill(%o);
   %s = %s + parityFaPair(%o.x, %o.y);
   return %s;
}
function parityFaBareCallee(%v) { return; }
function parityFaKeep(%o, %u)
{
   %t = %u;
   %r = parityFaBareCallee(%o.friction + %o.internalName);
   return %r;
}
function parityFaKeepBound(%u)
{
   %t = %u;
   %r = parityFaBareCallee($Con::printLevel + 1);
   return %r;
}
datablock k2dCollisionMaterialDatablock(ParityFaMaterial) { friction = 0.25; internalName = "2"; };
$parityFaTarget = new ScriptObject() { class = ParityFaTarget; hp = 100; };
$parityFaHolder = new ScriptObject() { class = ParityFaHolder; target = $parityFaTarget; power = 4; };
echo($parityFaHolder.strike() SPC $parityFaHolder.strike() SPC $parityFaTarget.hp);
$parityFaHolder.power = "1.5x";
echo($parityFaHolder.strike() SPC $parityFaTarget.hp);
$parityFaObject = new ScriptObject(ParityFaNamed) { x = 2.5; y = 7.9; internalName = "12.5"; };
echo(parityFaSum($parityFaObject) SPC parityFaSum($parityFaObject));
echo(parityFaKeep(ParityFaMaterial, "kept") SPC parityFaKeep(ParityFaMaterial, "kept") SPC
     parityFaKeepBound("held") SPC parityFaKeepBound("held"));
echo(parityFaGone(new ScriptObject() { x = 3; y = 4; }) SPC parityFaGone(new ScriptObject() { x = 5; y = 6; }));

// Fields' texts as arguments: a text the callee then changes in the field,
// a long one, a long field of the class, a number and a field not made.
function ParityFaText::take(%this, %t)
{
   %this.note = "changed";
   %this.longNote = "changed as well, and long enough to pass the buffer";
   %r = parityFaEcho(%t);
   return %r;
}
function parityFaEcho(%x) { return %x; }
function parityFaTexts(%o)
{
   $parityFaA = %o.take(%o.note);
   %o.longNote = "a second note long enough not to fit in the buffer";
   $parityFaB = %o.take(%o.longNote);
   $parityFaC = parityFaEcho(%o.internalName);
   $parityFaD = parityFaEcho(%o.count);
   $parityFaE = parityFaEcho(%o.nothing);
   return 0;
}
$parityFaTexts = new ScriptObject() { class = ParityFaText; count = 12; };
$parityFaTexts.internalName = "an internal name much longer than thirty-two characters";
for (%k = 0; %k < 2; %k++)
{
   $parityFaTexts.note = "first note";
   $parityFaTexts.longNote = "a first note long enough not to fit in the buffer";
   parityFaTexts($parityFaTexts);
   echo($parityFaA SPC "|" SPC $parityFaB SPC "|" SPC $parityFaC SPC "|" SPC $parityFaD SPC "|" SPC $parityFaE);
}
$parityFaTexts.delete();
$Con::warnUndefinedVariables = true;
echo(parityFaSum($parityFaObject));
$Con::warnUndefinedVariables = false;
$parityFaObject.delete();
$parityFaTarget.delete();
$parityFaHolder.delete();

// A field's text returned: a number kept as a number (small, large,
// fractional), a text, a field not made, a field of the class (the
// interpreter takes it over), a constant receiver and no object; taken by
// a direct caller as a number, stored and returned on.
function ParityRf::get(%this) { return %this.hp; }
function ParityRf::cls(%this) { return %this.class; }
function ParityRf::none(%this) { return %this.never; }
function ParityRf::set(%this, %v) { %this.hp = %v * 1; return 0; }
function parityRfConst() { return ParityRfNamed.hp; }
function parityRfNobody() { return %parityRfNobody.hp; }
function parityRfUse(%o, %v)
{
   %o.set(%v);
   %a = %o.get();
   %b = %o.get() + 1;
   return %a;
}
new ScriptObject(ParityRfNamed) { class = ParityRf; hp = "12 apples"; };
echo(parityRfUse(ParityRfNamed, 5) SPC parityRfUse(ParityRfNamed, 5) SPC parityRfUse(ParityRfNamed, 2.5) SPC
     parityRfUse(ParityRfNamed, 1234567) SPC parityRfUse(ParityRfNamed, -0.0) SPC ParityRfNamed.get() + 1);
ParityRfNamed.hp = "12 apples";
echo(ParityRfNamed.get() SPC parityRfConst() SPC parityRfConst() SPC "[" @ ParityRfNamed.none() @ "]" SPC
     ParityRfNamed.cls() SPC ParityRfNamed.cls() SPC "[" @ parityRfNobody() @ "]");
ParityRfNamed.delete();
echo("[" @ parityRfConst() @ "]");

// Method calls whose receiver is a call's result (`f(%k).hit(%k)`): the
// result read as an object as a receiver's text is (id number, id text,
// name), "" and a deleted object warn as the interpreter does, a callee may
// delete its own object, and the receiver's call may change what a global
// names.
function ParityRc::hit(%this, %k) { %this.hits = %this.hits + %k; return %this.hits * 100 + %k; }
function ParityRc::parityRcLeave(%this) { %this.delete(); return 7; }
function ParityRc::parityRcNext(%this) { return %this.next; }
function ParityRc::pass(%this) { $parityRcWho = %this.next; return %this.hit(1); }
function parityRcNum(%id) { return %id + 0; }
function parityRcText() { return $parityRcIdText; }
function parityRcName() { return "ParityRcA"; }
function parityRcEmpty() { return ""; }
function parityRcLong() { return "a receiver text longer than thirty-two characters"; }
function parityRcWho() { return $parityRcWho; }
function parityRcBare() { return; }
function parityRcKill(%o) { %o.delete(); return %o; }
function parityRcUse(%id, %k)
{
   %a = parityRcNum(%id).hit(%k);
   $parityRcB = parityRcText().hit(%k + 1);
   $parityRcN = parityRcNum(%id).hit(2) + parityRcName().hit(1) * 10;
   $parityRcG = parityRcName().getName();
   $parityRcM = parityRcNum(%id).isMethod("hit");
   $parityRcO = ParityRcA.parityRcNext().hit(%k);
   $parityRcE = parityRcEmpty().hit(%k);
   $parityRcL = parityRcLong().hit(%k);
   return %a;
}
function parityRcShow(%id, %k)
{
   echo(parityRcUse(%id, %k) SPC $parityRcB SPC $parityRcN SPC $parityRcG SPC $parityRcM SPC $parityRcO SPC
        "[" @ $parityRcE @ "]" SPC "[" @ $parityRcL @ "]");
}
function parityRcWalk()
{
   %a = parityRcWho().pass();
   %b = parityRcWho().pass() + %a;
   return parityRcWho().pass() + %b;
}
function parityRcGone(%o) { return parityRcKill(%o).hit(1); }
function parityRcBye(%o) { return parityRcNum(%o).parityRcLeave(); }
function parityRcBareUse(%s) { %t = %s; return parityRcBare().hit(1); }
// (A bare return gives the current string its call started with: the one
// from before the receiver's call.)
function ParityRc::none(%this) { return; }
function parityRcBareOuter(%s) { %t = %s; return parityRcName().none(); }
new ScriptObject(ParityRcA) { class = ParityRc; hits = 0; };
new ScriptObject(ParityRcB) { class = ParityRc; hits = 0; next = ParityRcA; };
ParityRcA.next = ParityRcB.getId();
$parityRcIdText = ParityRcB.getId() @ "";
parityRcShow(ParityRcA.getId(), 1);
parityRcShow(ParityRcA.getId(), 2);
parityRcShow(ParityRcB.getId(), 3);
$parityRcWho = ParityRcA;
echo(parityRcWalk() SPC ($parityRcWho == ParityRcB.getId()));
echo(parityRcWalk() SPC $parityRcWho);
$parityRcWho = ParityRcB.getId();
echo(parityRcWalk() SPC $parityRcWho);
// (Named: an id would be in the warning's text.)
new ScriptObject(ParityRcDoomed) { class = ParityRc; };
echo("[" @ parityRcGone(ParityRcDoomed) @ "]");
new ScriptObject(ParityRcDoomed) { class = ParityRc; };
echo("[" @ parityRcGone(ParityRcDoomed) @ "]");
%parityRcO = new ScriptObject() { class = ParityRc; };
echo(parityRcBye(%parityRcO) SPC isObject(%parityRcO));
%parityRcO = new ScriptObject() { class = ParityRc; };
echo(parityRcBye(%parityRcO) SPC isObject(%parityRcO));
echo("[" @ parityRcBareUse("ParityRcA") @ "]" SPC "[" @ parityRcBareUse("ParityRcA") @ "]");
echo("[" @ parityRcBareOuter("before") @ "]" SPC "[" @ parityRcBareOuter("before") @ "]" SPC
     "[" @ parityRcBareOuter("again") @ "]");
ParityRcA.delete();
parityRcShow(ParityRcB.getId(), 4);
ParityRcB.delete();

// Native calls from direct bodies: results of every kind taken as a number,
// as an integer, stored, stored into a global, returned, dropped, used as a
// receiver; wrong argument counts; void results used; natives that delete
// objects, run script or change variables.
function parityNtKinds(%s, %x)
{
   %w = getWord(%s, 1);
   %len = strlen(%s) + 0.5;
   %root = mSqrt(%x) * 1000000 - 1414213;
   %int = mSqrt(%x * 5) | 0;
   %big = mPow(2, 40) % 1000;
   %neg = nameToID("parityNtNobody") % 7;
   %ok = isObject("ParityNtBox") + isObject("parityNtNobody") * 10;
   %f = mFloor(%x * 2.75);
   $parityNtG = getSubStr(%s, 2, 3);
   $parityNtN = mAbs(%x - 5);
   $parityNtU = strupr(%w);
   $parityNtLen = %len;
   $parityNtRoot = %root;
   $parityNtInt = %int;
   $parityNtBig = %big;
   $parityNtNeg = %neg;
   $parityNtOk = %ok;
   return %f;
}
function parityNtKindsShow(%s, %x)
{
   echo(parityNtKinds(%s, %x) SPC $parityNtLen SPC $parityNtRoot SPC $parityNtInt SPC $parityNtBig SPC
        $parityNtNeg SPC $parityNtOk SPC $parityNtU SPC $parityNtG SPC $parityNtN);
}
function parityNtRetWord(%s) { return getWord(%s, 2); }
function parityNtRetLen(%s) { return strlen(%s); }
function parityNtRetRoot(%x) { return mSqrt(%x); }
function parityNtRetIs(%o) { return isObject(%o); }
function parityNtRetName(%o) { return %o.getName(); }
// (Dropped results: a bare return then gives what the current string holds.)
function parityNtDropInt(%s) { %t = %s; strlen(%t); return; }
function parityNtDropText(%s) { %t = %s; getWord(%t, 1); return; }
function parityNtDropVoid(%s) { %t = %s; echo(%t); return; }
function parityNtVoidUse(%x)
{
   %v = echo(%x);
   %n = echo(%x) + 1;
   $parityNtV = echo(%x);
   $parityNtVn = %n;
   return %v;
}
function parityNtVoidRet(%x) { return echo(%x); }
function parityNtWrongArgs(%s, %o)
{
   %a = getWord(%s);
   %b = strlen(%s, 2, 3) + 1;
   %c = %o.getName(1);
   $parityNtWb = %b;
   $parityNtWc = %c;
   return %a;
}
function ParityNtThing::val(%this) { return %this.v; }
function ParityNtThing::bump(%this, %k) { %this.v = %this.v + %k; return %this.v; }
function parityNtSetSum(%set)
{
   %sum = 0;
   for (%i = 0; %i < %set.getCount(); %i++)
      %sum = %sum + %set.getObject(%i).bump(%i + 1);
   return %sum;
}
function parityNtGroupAdd(%o, %x) { %o.getGroup().add(%x); return %o.getGroup().getCount(); }
function parityNtMissing(%o) { %n = %o.getName(); return %n; }
// (Named objects: the warnings name them, not their ids.)
function parityNtDelThen(%o) { %o.delete(); %o.parityNtPoke(); return isObject(%o); }
function ParityNtThing::parityNtPoke(%this) { echo("poked"); }
function ParityNtThing::selfGone(%this)
{
   %this.delete();
   $parityNtGoneName = %this.getName();
   return isObject(%this);
}
function parityNtAdd(%a, %b) { return %a * 10 + %b; }
function parityNtCalls(%a, %b)
{
   %r = call("parityNtAdd", %a, %b);
   %t = call("parityNtAdd", %b, %a) + 1;
   return %r + %t * 1000;
}
function parityNtEval(%x)
{
   %y = %x + 1;
   eval("%y = %y * 3; %fresh = 7; $parityNtE = %x;");
   $parityNtFresh = %fresh;
   return %y + ($parityNtE + %x) * 100;
}
function parityNtEvalGlobal()
{
   $parityNtH = 1;
   %a = $parityNtH;
   eval("$parityNtH = 40;");
   return %a + $parityNtH;
}
// A loop of an interpreted function (the concatenation keeps it out of the
// direct bodies) calling natives.
function parityNtLoop(%set, %words)
{
   %sum = 0;
   for (%i = 0; %i < %set.getCount(); %i++)
   {
      %o = %set.getObject(%i);
      %w = getWord(%words, %i);
      %sum = %sum + %o.v + strlen(%w);
      %v = echo(%i);
      %z = getWord(%words);
   }
   return %sum @ ":" @ %w;
}
new SimSet(ParityNtSet);
new ScriptObject(ParityNtBox) { class = ParityNtThing; v = 1; };
ParityNtSet.add(ParityNtBox);
ParityNtSet.add(new ScriptObject(ParityNtBoxB) { class = ParityNtThing; v = 10; });
ParityNtSet.add(new ScriptObject(ParityNtBoxC) { class = ParityNtThing; v = 100; });
parityNtKindsShow("alpha beta gamma", 2);
parityNtKindsShow("one two three", 2.5);
echo(parityNtRetWord("a b c") SPC parityNtRetWord("x y z") SPC parityNtRetLen("four") SPC parityNtRetLen("sixsix"));
echo(parityNtRetRoot(2) SPC parityNtRetRoot(16) SPC parityNtRetIs(ParityNtBox) SPC parityNtRetIs("parityNtNobody"));
echo(parityNtRetName(ParityNtBox) SPC parityNtRetName(ParityNtBoxB));
echo("[" @ parityNtDropInt("kept") @ "]" SPC "[" @ parityNtDropInt("again") @ "]");
echo("[" @ parityNtDropText("one two") @ "]" SPC "[" @ parityNtDropText("three four") @ "]");
echo("[" @ parityNtDropVoid("v1") @ "]" SPC "[" @ parityNtDropVoid("v2") @ "]");
echo("[" @ parityNtVoidUse("u1") @ "]" SPC $parityNtVn SPC "[" @ $parityNtV @ "]");
echo("[" @ parityNtVoidUse("u2") @ "]" SPC $parityNtVn SPC "[" @ $parityNtV @ "]");
echo("[" @ parityNtVoidRet("r1") @ "]" SPC "[" @ parityNtVoidRet("r2") @ "]");
echo("[" @ parityNtWrongArgs("a b", ParityNtBox) @ "]" SPC $parityNtWb SPC "[" @ $parityNtWc @ "]");
echo("[" @ parityNtWrongArgs("c d", ParityNtBoxB) @ "]" SPC $parityNtWb SPC "[" @ $parityNtWc @ "]");
echo(parityNtSetSum(ParityNtSet) SPC parityNtSetSum(ParityNtSet));
ParityNtBoxB.delete();
echo(parityNtSetSum(ParityNtSet) SPC parityNtSetSum(ParityNtSet));
new SimGroup(ParityNtGroup);
ParityNtGroup.add(ParityNtBox);
new ScriptObject(ParityNtExtra);
echo(parityNtGroupAdd(ParityNtBox, ParityNtExtra) SPC parityNtGroupAdd(ParityNtBox, ParityNtExtra));
echo("[" @ parityNtMissing("ParityNtNoSuch") @ "]" SPC parityNtMissing(ParityNtBox) SPC "[" @ parityNtMissing("ParityNtNoSuch") @ "]");
new ScriptObject(ParityNtDoomed) { class = ParityNtThing; };
echo(parityNtDelThen("ParityNtDoomed"));
new ScriptObject(ParityNtDoomed) { class = ParityNtThing; };
echo(parityNtDelThen("ParityNtDoomed"));
new ScriptObject(ParityNtSelf) { class = ParityNtThing; };
echo(ParityNtSelf.selfGone() SPC "[" @ $parityNtGoneName @ "]");
new ScriptObject(ParityNtSelf) { class = ParityNtThing; };
echo(ParityNtSelf.selfGone() SPC "[" @ $parityNtGoneName @ "]");
echo(parityNtCalls(1, 2) SPC parityNtCalls(3, 4));
echo(parityNtEval(2) SPC $parityNtFresh SPC parityNtEval(5));
echo(parityNtEvalGlobal() SPC parityNtEvalGlobal());
echo(parityNtLoop(ParityNtSet, "ab cde f") SPC parityNtLoop(ParityNtSet, "gh i jklm"));
ParityNtSet.delete();
ParityNtBox.delete();
ParityNtBoxC.delete();
ParityNtExtra.delete();
ParityNtGroup.delete();
// Concatenations and comparisons of texts in direct bodies: stored into
// locals, globals and fields, given as arguments, returned and compared;
// with numbers of every kind, texts kept as texts, empty and long texts,
// and the current string they leave.
function parityCcName(%i) { %name = "Enemy" @ %i; return %name; }
function parityCcJoin(%x, %y)
{
   %p = %x SPC %y;
   %q = %x TAB %y NL %p;
   %e = %x @ "";
   return %p @ "|" @ %q @ "|" @ %e @ "|" @ ("" @ %y);
}
function parityCcNumbers(%x, %k)
{
   // Number expressions (a float's and an integer's text), a global, a
   // constant number's text.
   %a = "f" @ %x * 2 SPC %x / 3 SPC -%x;
   %b = "i" @ (%k | 0) SPC %k % 7 SPC (%x < %k);
   $parityCcG = %a @ "/" @ %b @ "/" @ 1.5 @ $parityCcMissing @ $parityCcG2;
   return $parityCcG;
}
function parityCcFields(%o)
{
   %s = "hp " @ %o.hp @ " name " @ %o.label @ " none [" @ %o.none @ "]";
   return %s;
}
function parityCcClassField(%m)
{
   // A field of the class: the interpreter reads it.
   %s = "f" @ %m.friction @ "/" @ %m.restitution;
   return %s;
}
function parityCcEcho(%a, %b, %c) { return "<" @ %a @ "><" @ %b @ "><" @ %c @ ">"; }
function ParityCcObj::parityCcPut(%this, %a, %b) { %this.got = %a; return strlen(%a) + strlen(%b); }
function parityCcArgs(%o, %x, %y)
{
   %r = parityCcEcho(%x SPC %y, %x * 2 @ "", "k" @ %x @ "k" @ %y);
   %n = %o.parityCcPut(%x @ %y, "c" @ %y);
   %e = parityCcEcho(%x, %y @ "" @ %x, %o.got);
   return %r @ %n SPC %e;
}
function parityCcReturn(%a, %b) { return %a @ %b; }
function parityCcStore(%o, %v)
{
   %o.label = "hp " @ %o.hp @ " " @ %v;
   %o.tag = %v @ %v;
   return %o.label SPC "[" @ %o.tag @ "]";
}
function parityCcSame(%a, %b)
{
   %r = "";
   if (%a $= %b)
      %r = %r @ "eq";
   if (%a !$= %b)
      %r = %r @ "ne";
   if ((%a @ "x") $= (%b @ "x"))
      %r = %r @ "+";
   // ($= takes the texts beside it: the concatenation is read as a number.)
   if (%a @ "x" $= %b @ "1")
      %r = %r @ "#";
   if ("" $= %a)
      %r = %r @ "empty";
   return %r;
}
function parityCcBare() { return; }
function parityCcAfter(%a)
{
   // A callee's bare return gives the current string: the concatenation.
   %s = %a @ "!";
   return parityCcBare();
}
function parityCcAfterCompare(%a)
{
   %n = 0;
   if (%a $= "x")
      %n = 1;
   %b = parityCcBare();
   return %b @ "|" @ %n;
}
// Call results inside concatenations and comparisons: a text, a number, a
// bare return (the current string: the left side's end), and a native call
// (the interpreter makes it and the rest of the body).
function parityCcDouble(%x) { return %x * 2; }
function parityCcCalls(%x)
{
   %s = parityCcReturn(%x, "a") @ parityCcName(%x) SPC parityCcDouble(%x) @ "[" @ parityCcBare() @ "]";
   if (parityCcReturn(%x, "") $= %x)
      %s = %s @ "=";
   if (parityCcName(%x) !$= "enemy" @ %x)
      %s = %s @ "!";
   return %s @ "|" @ strlen(%s) @ "|" @ parityCcReturn(%s, "");
}
function parityCcLong(%n)
{
   %s = "ab";
   while (strlen(%s) < %n)
      %s = %s @ %s;
   return %s;
}
function parityCcLongUse(%s, %o)
{
   %t = %s @ "!" @ %s;
   %o.text = %t @ "?";
   %r = parityCcEcho(%t, %s SPC "x", "");
   %a = strlen(%t);
   %b = strlen(%o.text);
   %c = strlen(%r);
   %d = getSubStr(%r, 8190, 8);
   return %a SPC %b SPC %c SPC %d SPC (%t $= (%s @ "!" @ %s)) SPC (%t $= %s);
}
function parityCcLoop(%n)
{
   %s = "";
   for (%i = 0; %i < %n; %i++)
      %s = %s @ %i @ ",";
   return %s;
}
new ScriptObject(ParityCcA) { class = ParityCcObj; hp = 7; label = "first one"; };
datablock k2dCollisionMaterialDatablock(ParityCcMaterial) { friction = 0.25; };
for (%parityCcRun = 0; %parityCcRun < 2; %parityCcRun++)
{
   echo(parityCcName(3) SPC parityCcName(1.5) SPC parityCcName(1234567) SPC parityCcName(-7) SPC
        parityCcName(1e-7) SPC parityCcName("1.50") SPC parityCcName("") SPC parityCcName(0.1));
   echo(parityCcJoin(1, 2.5) SPC parityCcJoin("a b", "") SPC parityCcJoin(-0.000001, 100000000));
   echo(parityCcNumbers(1.5, 9) SPC parityCcNumbers(-4, 2147483647) SPC parityCcNumbers("2.50", "1.50"));
   echo(parityCcFields(ParityCcA) SPC parityCcFields(ParityCcMissing) SPC parityCcFields(""));
   echo(parityCcClassField(ParityCcMaterial) SPC parityCcClassField(ParityCcMaterial));
   echo(parityCcArgs(ParityCcA, 1.5, "two") SPC parityCcArgs(ParityCcA, -3, 1e-7));
   echo(parityCcReturn("a", 2) SPC parityCcReturn(1e20, "") SPC "[" @ parityCcReturn("", "") @ "]");
   echo(parityCcStore(ParityCcA, 4) SPC parityCcStore(ParityCcA, "") SPC parityCcStore(ParityCcMissing, 1));
   echo(parityCcSame("Ab", "aB") SPC parityCcSame("1", "1.0") SPC parityCcSame("", "") SPC parityCcSame(1.5, "1.5"));
   // (Each stored first: a bare return's text as a native call's argument
   // differs with the interpreter's fast paths off.)
   %parityCcV = parityCcAfter("after");
   %parityCcW = parityCcAfter(2.5);
   echo(%parityCcV SPC %parityCcW SPC parityCcAfterCompare("x") SPC parityCcAfterCompare("y"));
   %parityCcS = parityCcLong(5000);
   echo(strlen(%parityCcS) SPC parityCcLongUse(%parityCcS, ParityCcA));
   echo(parityCcLoop(12) SPC strlen(parityCcLoop(2000)));
   echo(parityCcCalls(7) SPC parityCcCalls(-2.5) SPC parityCcCalls(""));
}
ParityCcA.delete();

// A callee whose bare return gives the current string its direct caller
// left: a constant text stored, a number stored, a text made by joining.
function parityBrGive() { return; }
function parityBrText(%s) { %q = "kept"; %r = parityBrGive(); return %r @ "/" @ %s; }
function parityBrPlain(%s) { %q = "plain"; %r = parityBrGive(); return %r; }
function parityBrNumber(%n) { %q = %n * 2; return parityBrGive(); }
function parityBrJoined(%s) { %q = %s @ "+"; %r = parityBrGive(); return %r; }
for (%parityBrK = 0; %parityBrK < 2; %parityBrK++)
{
   echo("x" SPC %parityBrK);
   echo(parityBrText("a") SPC parityBrPlain("p") SPC parityBrNumber(4) SPC parityBrJoined("j"));
   %parityBrR = parityBrText("b");
   echo(%parityBrR);
}

// Fields of objects held in globals (`$hero.hp`): read as numbers, stored
// (numbers, integers, texts), changed by operator assignments, given as
// arguments (texts and numbers), indexed, returned, and read as a method
// call's receiver (`$game.hero.strike()`); the global holding an id number,
// a name, an id text, a name of nothing, or missing (warned of); a callee
// deleting or rebinding the global, or deleting the object, between uses;
// a global bound to the engine's data as the receiver.
function ParityGfUnit::parityGfStrike(%this, %d) { %this.hp -= %d; return %this.hp; }
function ParityGfUnit::parityGfRebind(%this) { $parityGfHero = $parityGfSpare; return 1; }
// (Callees that keep their arguments' texts in globals: direct bodies, so
// their callers go on directly after them.)
function parityGfKeep(%a, %b) { $parityGfA = %a; $parityGfB = %b; return %b; }
function parityGfKeepToo(%a, %b) { $parityGfC1 = %a; $parityGfC2 = %b; return %a; }
function parityGfNone() { return; }
function parityGfForget() { deleteVariables("$parityGfHero"); return 1; }
function parityGfDrop(%o) { %o.delete(); return 1; }
function parityGfWork(%dmg)
{
   %d = $parityGfHero.hp * 2;
   $parityGfBare = parityGfNone();
   $parityGfHero.hp -= %dmg;
   $parityGfHero.score++;
   $parityGfHero.flags |= 4;
   $parityGfHero.mark = %dmg * 3;
   $parityGfHero.tag = "tag";
   $parityGfHero.copy = %dmg;
   $parityGfHero.never = %parityGfNever;
   $parityGfHero.count = %d | 0;
   %t = parityGfKeep($parityGfHero.hp, $parityGfHero.tag);
   $parityGfHero.label = %t;
   %n = parityGfKeepToo($parityGfHero.hp + 0.5, $parityGfHero.score | 0);
   $parityGfS = $parityGfHero.slot[%dmg] + $parityGfHero.slot["1"];
   $parityGfC = $parityGfGame.hero.parityGfStrike(1);
   return %d;
}
function parityGfBack() { return $parityGfHero.hp; }
function parityGfShow(%dmg)
{
   echo(parityGfWork(%dmg) SPC parityGfBack() SPC $parityGfA @ "/" @ $parityGfB SPC $parityGfC1 @ "/" @ $parityGfC2 SPC $parityGfS SPC $parityGfC SPC
        ParityGfHeroObj.score SPC ParityGfHeroObj.flags SPC ParityGfHeroObj.mark SPC ParityGfHeroObj.tag SPC
        ParityGfHeroObj.count SPC ParityGfHeroObj.copy SPC ParityGfHeroObj.label SPC "[" @ ParityGfHeroObj.never @ "]");
}
new ScriptObject(ParityGfHeroObj) { class = ParityGfUnit; hp = 100; slot2 = 7; slot1 = "2.5x"; };
new ScriptObject(ParityGfGameObj) { hero = ParityGfHeroObj; };
$parityGfGame = ParityGfGameObj;
$parityGfHero = ParityGfHeroObj.getId();
parityGfShow(2);
parityGfShow(2);
echo($parityGfBare == ParityGfHeroObj.getId());
$parityGfHero = "ParityGfHeroObj";
parityGfShow(1.5);
echo("[" @ $parityGfBare @ "]");
$parityGfHero = "" @ ParityGfHeroObj.getId();
ParityGfHeroObj.hp = "40 left";
parityGfShow(3);
ParityGfHeroObj.hp = "1e3";
parityGfShow(3);
ParityGfGameObj.hero = ParityGfHeroObj.getId();
$parityGfHero = "ParityGfNobody";
parityGfShow(1);
echo("[" @ $parityGfBare @ "]");
$Con::warnUndefinedVariables = true;
deleteVariables("$parityGfHero");
parityGfShow(1);
$Con::warnUndefinedVariables = false;

// A field not made yet, and one of the class, are left to the interpreter
// (and read the same after it made them).
function parityGfFresh(%v)
{
   $parityGfHero.fresh += %v;
   $parityGfHero.other = %v;
   return $parityGfHero.fresh + $parityGfHero.other + $parityGfHero.internalName;
}
$parityGfHero = ParityGfHeroObj;
ParityGfHeroObj.internalName = "3";
echo(parityGfFresh(2) SPC parityGfFresh(3) SPC ParityGfHeroObj.fresh SPC ParityGfHeroObj.other);
// (An undefined local stored into a field not made: warned of once.)
function parityGfUnsetStore() { $parityGfHero.unset = %parityGfUnset; return 1; }
$Con::warnUndefinedVariables = true;
echo(parityGfUnsetStore() SPC parityGfUnsetStore() SPC parityGfUnsetStore() SPC "[" @ ParityGfHeroObj.unset @ "]");
$Con::warnUndefinedVariables = false;

// Between uses a callee rebinds the global (a method with it as receiver),
// deletes it (warned of when asked), or deletes the object it names.
function parityGfSwaps()
{
   %a = $parityGfHero.hp * 1;
   %r = $parityGfHero.parityGfRebind();
   %a = (%a + %r) * 1000 + $parityGfHero.hp;
   $parityGfHero.hp += 1;
   %r = parityGfForget();
   %a = (%a + %r) * 1000 + $parityGfHero.hp;
   $parityGfHero.hp = 5;
   $parityGfHero.hp -= 5;
   %r = parityGfKeep($parityGfHero.hp, $parityGfHero.hp + 1);
   return %a;
}
function parityGfDoom()
{
   %a = $parityGfVictim.hp * 1;
   $parityGfVictim.hp -= 1;
   %r = parityGfDrop($parityGfVictim);
   %a = (%a + %r) * 10 + $parityGfVictim.hp;
   $parityGfVictim.hp -= 1;
   $parityGfVictim.hp = 3;
   %r = parityGfKeep($parityGfVictim.hp, $parityGfVictim.hp * 2);
   return %a;
}
new ScriptObject(ParityGfSpareObj) { hp = 7; };
$parityGfSpare = ParityGfSpareObj.getId();
$parityGfHero = ParityGfHeroObj.getId();
ParityGfHeroObj.hp = 60;
echo(parityGfSwaps() SPC $parityGfA @ "/" @ $parityGfB SPC ParityGfSpareObj.hp);
$parityGfHero = ParityGfHeroObj.getId();
$Con::warnUndefinedVariables = true;
echo(parityGfSwaps() SPC $parityGfA @ "/" @ $parityGfB SPC ParityGfSpareObj.hp);
$Con::warnUndefinedVariables = false;
new ScriptObject(ParityGfVictimObj) { hp = 9; };
$parityGfVictim = ParityGfVictimObj.getId();
echo(parityGfDoom() SPC $parityGfA @ "/" @ $parityGfB SPC isObject(ParityGfVictimObj));
new ScriptObject(ParityGfVictimObj) { hp = 4; };
$parityGfVictim = ParityGfVictimObj.getId();
echo(parityGfDoom() SPC $parityGfA @ "/" @ $parityGfB SPC isObject(ParityGfVictimObj));

// $Con::printLevel (bound to an integer of the engine) naming the object:
// its text is made where the interpreter makes it (a bare return after its
// read gives it; inside argument lists it leaves the caller's current
// string, here the name read before, alone).
function parityGfBound(%v)
{
   parityGfKeep($Con::printLevel.hp, $Con::printLevel.hp + 1);
   %r = $parityGfGameName.hp * 1;
   $parityGfBareArg = parityGfNone($Con::printLevel.hp, $Con::printLevel.hp + 1);
   $Con::printLevel.hp += %v;
   %r = $Con::printLevel.hp * 1;
   $parityGfBare = parityGfNone();
   $Con::printLevel.note = "noted";
   $parityGfIdx = $Con::printLevel.slot[%v] * 1;
   $parityGfCall = $Con::printLevel.hero.parityGfStrike(%v);
   return %r;
}
ParityGfGameObj.hp = 10;
ParityGfGameObj.slot2 = 22;
$parityGfGameName = "ParityGfGameObj";
$Con::printLevel = ParityGfGameObj.getId();
echo(parityGfBound(1) SPC $parityGfA @ "/" @ $parityGfB SPC $parityGfBareArg SPC ($parityGfBare == ParityGfGameObj.getId()) SPC
     ParityGfGameObj.note SPC $parityGfIdx SPC $parityGfCall);
echo(parityGfBound(2) SPC $parityGfA @ "/" @ $parityGfB SPC $parityGfBareArg SPC ($parityGfBare == ParityGfGameObj.getId()));
$Con::printLevel = 10;
echo(parityGfBound(3) SPC "[" @ $parityGfA @ "/" @ $parityGfB @ "]" SPC $Con::printLevel);
ParityGfHeroObj.delete();
ParityGfGameObj.delete();
ParityGfSpareObj.delete();

// Elements of global arrays (`$a[%i]`, `$a["x"]`, `$g[%i, %j]`): read as numbers (also
// inside argument lists), stored, changed by operator assignments; missing
// ones read 0 (warned of when asked, as is an undefined index), one a
// callee deletes, a bound global named through an array, and the name left
// as the current string in the case the script wrote it.
function parityGfForgetArr() { deleteVariables("$parityGfArr2"); return 1; }
function parityGfFill(%n)
{
   for (%i = 0; %i < %n; %i++)
      $parityGfArr[%i] = %i * 2.5;
   $parityGfArr["x"] = %n + 3;
   $parityGfCnt[%n] = %n | 0;
   for (%i = 0; %i < 2; %i++)
      for (%j = 0; %j < 2; %j++)
         $parityGfGrid[%i, %j] = %i * 10 + %j + %n;
   $parityGfGrid[%n, "k"] = 5;
   return %n;
}
function parityGfSumArr(%n)
{
   %s = 0;
   for (%i = 0; %i < %n; %i++)
      %s += $parityGfArr[%i];
   $parityGfArr[%n] += %s;
   $parityGfArr[%i]++;
   $parityGfCnt[%n] |= 6;
   %c = $parityGfCnt[%n] | 0;
   parityGfKeep($parityGfArr[1] + 0.5, $parityGfCnt[%n] ^ 1);
   %r = parityGfForgetArr();
   %s = %s + $parityGfArr[2] + $parityGfArr["x"] * 100 + %c * 1000;
   %j = %n + 1;
   %w = $parityGfArr[%j] + $parityGfArr[%parityGfNoIndex];
   %p = $Con::print["Level"] * 1;
   %g = $parityGfGrid[1, 0] + $parityGfGrid[%n, "k"] * 1000;
   $parityGfGrid[0, %j] += %g;
   %u = $PARITYGFARR[1] * 1;
   $parityGfBareArr = parityGfNone();
   return %s + %w + %p + %g * 100000;
}
// (Made afresh: globals outlive a run of this script in one process.)
for (%parityGfK = 0; %parityGfK < 7; %parityGfK++)
{
   deleteVariables("$parityGfArr" @ %parityGfK);
   deleteVariables("$parityGfCnt" @ %parityGfK);
   deleteVariables("$parityGfGrid" @ %parityGfK @ "_k");
   deleteVariables("$parityGfGrid0_" @ %parityGfK);
}
deleteVariables("$parityGfArrx");
echo(parityGfFill(4) SPC parityGfSumArr(4) SPC $parityGfA @ "/" @ $parityGfB SPC $parityGfBareArr SPC $parityGfArr4 SPC $parityGfCnt4);
echo(parityGfFill(5) SPC parityGfSumArr(5) SPC $parityGfA @ "/" @ $parityGfB SPC $parityGfBareArr SPC $parityGfArr5);
echo($parityGfGrid0_1 SPC $parityGfGrid1_1 SPC $parityGfGrid5_k SPC $parityGfGrid0_5 SPC $parityGfGrid0_6);
$Con::warnUndefinedVariables = true;
echo(parityGfFill(3) SPC parityGfSumArr(3) SPC $parityGfA @ "/" @ $parityGfB);
$Con::warnUndefinedVariables = false;

// A field's text stored as it is into a local or a global: texts, texts
// of numbers, a field not made, a field of the class, no object, a global
// holding the object; the current string it leaves for a bare return.
function parityFtGive() { return; }
function parityFtCopy(%o)
{
   %m = %o.parityFtNever;
   %n = %o.count;
   $parityFtG = %o.label;
   %t = %o.label;
   %b = parityFtGive();
   return "[" @ %t @ "][" @ %n @ "][" @ $parityFtG @ "][" @ %m @ "][" @ %b @ "]";
}
function parityFtHeld()
{
   %t = $parityFtHolder.label;
   %c = $parityFtHolder.restitution;
   return %t @ "/" @ %c;
}
$parityFtHolder = new ScriptObject(ParityFtA) { label = "first one"; count = "1.50"; };
datablock k2dCollisionMaterialDatablock(ParityFtMat) { restitution = 0.25; };
echo(parityFtCopy(ParityFtA) SPC parityFtCopy(ParityFtA));
ParityFtA.label = "";
ParityFtA.count = 7;
echo(parityFtCopy(ParityFtA) SPC parityFtCopy("ParityFtA"));
echo(parityFtHeld() SPC parityFtHeld());
$parityFtHolder = ParityFtMat;
echo(parityFtHeld() SPC parityFtHeld());
ParityFtA.delete();
echo(parityFtCopy(ParityFtA));
$parityFtHolder = "ParityFtA";
echo(parityFtHeld());
ParityFtMat.delete();

// Method calls whose receiver is a concatenation (`("Enemy" @ %i).update()`):
// the text is looked up as any receiver's text (a name, an id's text, "" and
// a missing or deleted object warn as the interpreter does, 32+ characters),
// native and non-direct callees, a callee's bare return, a method deleting
// its own object.
function ParityCr::parityCrHit(%this, %v) { %this.hits = %this.hits + %v; return %this.hits * 10 + %v; }
function ParityCr::parityCrTwo(%this, %n, %t) { return %this.getName() @ ":" @ %n @ ":" @ %t; }
function ParityCr::parityCrNone(%this) { return; }
function ParityCr::parityCrLeave(%this) { %this.delete(); return 5; }
// (Not a direct body: a concatenation as a jump's operand.)
function ParityCr::parityCrSlow(%this, %c) { %x = %c ? "a" : "b" @ %c; return %x @ %this.hits; }
function parityCrUse(%prefix, %k)
{
   %r = ("parityCrEnemy" @ %k).parityCrHit(%k + 1);
   $parityCrA = (%prefix @ %k).parityCrHit(2) + 1;
   $parityCrB = ("parityCrEnemy" @ %k SPC "x").getName();
   $parityCrC = ("parityCrEnemy" @ %k).getName();
   $parityCrD = ("parityCrEnemy" @ %k).parityCrTwo(%k * 2, "t" @ %k);
   $parityCrE = ("" @ $parityCrNothing).parityCrHit(1);
   $parityCrF = (%prefix @ "WithANameOfMoreThanThirtyTwoLetters").parityCrHit(%k);
   $parityCrG = ("no such object named longer than thirty-two " @ %k).parityCrHit(1);
   %id = ParityCrLong.getId(); $parityCrH = (%id @ "").parityCrHit(3);
   $parityCrI = ("parityCrEnemy" @ %k).parityCrSlow(%k);
   return %r;
}
function parityCrShow(%prefix, %k)
{
   echo(parityCrUse(%prefix, %k) SPC $parityCrA SPC $parityCrB SPC $parityCrC SPC $parityCrD SPC
        "[" @ $parityCrE @ "]" SPC $parityCrF SPC "[" @ $parityCrG @ "]" SPC $parityCrH SPC $parityCrI);
}
function parityCrLoop(%n)
{
   %s = 0;
   for (%i = 0; %i < %n; %i++)
      %s += ("parityCrEnemy" @ %i % 3).parityCrHit(1);
   return %s;
}
function parityCrBare(%s, %k) { %t = %s; return ("parityCrEnemy" @ %k).parityCrNone(); }
function parityCrBye(%k) { return ("parityCrDoomed" @ %k).parityCrLeave(); }
new ScriptObject(parityCrEnemy0) { class = ParityCr; hits = 0; };
new ScriptObject(parityCrEnemy1) { class = ParityCr; hits = 0; };
new ScriptObject(parityCrEnemy2) { class = ParityCr; hits = 0; };
new ScriptObject(parityCrEnemyWithANameOfMoreThanThirtyTwoLetters) { class = ParityCr; hits = 0; };
new ScriptObject(ParityCrLong) { class = ParityCr; hits = 0; };
parityCrShow("parityCrEnemy", 0);
parityCrShow("parityCrEnemy", 1);
parityCrShow("parityCrEnemy", 1);
echo(parityCrLoop(7) SPC parityCrLoop(7));
echo("[" @ parityCrBare("before", 2) @ "]" SPC "[" @ parityCrBare("again", 2) @ "]" SPC
     "[" @ parityCrBare("gone", 9) @ "]");
new ScriptObject(parityCrDoomed1) { class = ParityCr; };
echo(parityCrBye(1) SPC isObject(parityCrDoomed1));
new ScriptObject(parityCrDoomed1) { class = ParityCr; };
echo(parityCrBye(1) SPC isObject(parityCrDoomed1) SPC "[" @ parityCrBye(1) @ "]");
parityCrEnemy1.delete();
parityCrShow("parityCrEnemy", 1);
parityCrShow("parityCrEnemy", 2);
// (A concatenation as the receiver of a receiver's call.)
function ParityCr::parityCrSelf(%this) { return %this.getName(); }
function parityCrChain(%k) { return ("parityCrEnemy" @ %k).parityCrSelf().parityCrHit(1); }
echo(parityCrChain(0) SPC parityCrChain(0) SPC "[" @ parityCrChain(9) @ "]" SPC "[" @ parityCrChain(9) @ "]");
parityCrEnemy0.delete();
parityCrEnemy2.delete();
parityCrEnemyWithANameOfMoreThanThirtyTwoLetters.delete();
ParityCrLong.delete();

// Numbers and locals stored into indexed fields (a local, a global or a
// constant receiver; a local's or a constant index); a bare return after a
// store gives the stored text.
function parityIxNone() { return; }
function parityIxFill(%o, %n)
{
   for (%i = 0; %i < %n; %i++)
      %o.item[%i] = %i * 2.5 + 0.1;
   %o.count[%n] = %n | 4;
   %t = "five";
   %o.name["t"] = %t;
   %o.name["n"] = %n;
   $parityIxInv.count["gold"] = %n;
   parityIxBag.slot["x"] = %n / 3;
   %o.item[%n] = 1000000 * %n;
   %b = parityIxNone();
   return %b;
}
function parityIxEdge(%o, %n)
{
   %o.item[%e] = %n * 2;
   %o.internalName["0"] = %n + 1;
   %o.item[%n] = %n * 4;
   return parityIxNone();
}
function parityIxShow(%o)
{
   echo(%o.item0 SPC %o.item1 SPC %o.item2 SPC %o.item3 SPC %o.count3 SPC %o.namet SPC %o.namen SPC
        parityIxBag.countgold SPC parityIxBag.slotx SPC %o.item SPC %o.internalName);
}
new ScriptObject(parityIxBag) { class = ParityIx; };
$parityIxInv = "parityIxBag";
echo("[" @ parityIxFill("parityIxBag", 3) @ "]");
parityIxShow(parityIxBag);
echo("[" @ parityIxFill(parityIxBag, 2) @ "]" SPC "[" @ parityIxFill("parityIxNothing", 3) @ "]");
parityIxShow(parityIxBag);
echo("[" @ parityIxEdge(parityIxBag, 3) @ "]" SPC "[" @ parityIxEdge(parityIxBag, 1) @ "]");
parityIxShow(parityIxBag);
parityIxBag.delete();
$parityIxInv = "";
echo("[" @ parityIxFill("parityIxBag", 3) @ "]" SPC "[" @ parityIxEdge("parityIxBag", 2) @ "]");

// Runaway recursion stops with the console error; the script goes on after
// the top-level statement.
function parityRunaway(%n)
{
   return parityRunaway(%n + 1) + 1;
}
parityRunaway(0);
echo("after runaway");


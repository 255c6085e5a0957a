// A game's state kept in globals: a method adding to a score, counting
// hits and keeping the last one, reading a multiplier, called a million
// times.
function BenchScorer::hit(%this, %points)
{
   $benchHits++;
   $benchScore += %points * $benchCombo;
   $benchLast = %points;
   return $benchHits;
}
new ScriptObject(BenchScorerObject)
{
   class = BenchScorer;
};
function benchGlobals()
{
   $benchHits = 0;
   $benchScore = 0;
   $benchCombo = 2;
   for (%i = 0; %i < 1000000; %i++)
      BenchScorerObject.hit(%i % 7);
   return $benchScore % 1000 + $benchLast;
}
$benchResult = benchGlobals();
BenchScorerObject.delete();

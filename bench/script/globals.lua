-- A game's state kept in globals: a method adding to a score, counting
-- hits and keeping the last one, reading a multiplier, called a million
-- times.
BenchScorer = {}
BenchScorer.__index = BenchScorer
function BenchScorer.hit(self, points)
   benchHits = benchHits + 1
   benchScore = benchScore + points * benchCombo
   benchLast = points
   return benchHits
end
BenchScorerObject = setmetatable({}, BenchScorer)
function benchGlobals()
   benchHits = 0
   benchScore = 0
   benchCombo = 2
   for i = 0, 999999 do
      BenchScorerObject:hit(i % 7)
   end
   return benchScore % 1000 + benchLast
end
benchResult = benchGlobals()

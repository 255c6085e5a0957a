-- A million method calls on a scripted object.
BenchCounter = {}
BenchCounter.__index = BenchCounter
function BenchCounter.step(self, v)
   return v + 1
end
BenchObject = setmetatable({}, BenchCounter)
function benchMethods()
   local v = 0
   for i = 0, 999999 do
      v = BenchObject:step(v)
   end
   return v
end
benchResult = benchMethods()

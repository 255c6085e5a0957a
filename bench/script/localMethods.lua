-- A million method calls on an object held in a local variable, the body
-- using % and a field.
Counter = {}
Counter.__index = Counter
function Counter.add(self, v)
   return (v + self.step) % 1000
end
function benchLocalMethods()
   local counter = setmetatable({step = 7}, Counter)
   local v = 0
   local sum = 0
   for i = 0, 999999 do
      v = counter:add(v)
      sum = (sum + v) % 1000000
   end
   return sum
end
benchResult = benchLocalMethods()

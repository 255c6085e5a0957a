-- A game object's update: a method reading and writing four numeric fields
-- of self, called a million times.
Mover = {}
Mover.__index = Mover
function Mover.update(self, dt)
   self.x = self.x + self.vx * dt
   self.y = self.y + self.vy * dt
   if self.x < 0 or self.x > 1000 then
      self.vx = -self.vx
   end
   if self.y < 0 or self.y > 1000 then
      self.vy = -self.vy
   end
end
function benchGameUpdate()
   local mover = setmetatable({x = 0, y = 0, vx = 3, vy = 2}, Mover)
   for i = 0, 999999 do
      mover:update(0.25)
   end
   return mover.x + mover.y
end
benchResult = benchGameUpdate()

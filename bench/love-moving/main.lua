-- N sprites of 16x16 from one image at seeded random places in 800x600
-- (top-left corner in 0..784 x 0..584). With MOVING=1 (the default) each has
-- a seeded random velocity of -100..100 units/s on both axes, is moved by a
-- fixed 1/60 s step and is reflected at the edges; with MOVING=0 they stand.
-- All are drawn every frame. Prints the ms per frame of FRAMES frames of
-- update + draw + present, timed from the end of loading.
local N = tonumber(os.getenv("N") or "10000")
local FRAMES = tonumber(os.getenv("FRAMES") or "300")
local MOVING = (os.getenv("MOVING") or "1") ~= "0"
local sprites, img = {}, nil
local frame, t0 = 0, 0
function love.load()
  img = love.graphics.newImage("sprite.png")
  love.math.setRandomSeed(1)
  for i = 1, N do
    local s = {x = love.math.random(0, 784), y = love.math.random(0, 584),
               vx = love.math.random(-100, 100), vy = love.math.random(-100, 100)}
    if not MOVING then s.vx, s.vy = 0, 0 end
    sprites[i] = s
  end
  t0 = love.timer.getTime()
end
function love.update(dt)
  if not MOVING then return end
  dt = 1/60
  for i = 1, N do
    local s = sprites[i]
    s.x = s.x + s.vx * dt; s.y = s.y + s.vy * dt
    if s.x < 0 or s.x > 784 then s.vx = -s.vx end
    if s.y < 0 or s.y > 584 then s.vy = -s.vy end
  end
end
function love.draw()
  for i = 1, N do local s = sprites[i]; love.graphics.draw(img, s.x, s.y) end
  frame = frame + 1
  if frame == FRAMES then
    local t = love.timer.getTime() - t0
    print(string.format("LOVE N=%d frames=%d ms/frame=%.2f", N, FRAMES, t * 1000 / FRAMES))
    love.event.quit()
  end
end

-- N animated sprites: 16 frames of 16x16 spread over four 32x32 pages
-- (page0.png .. page3.png, four frames each), looping in one second from a
-- random start, at fixed places in 800x600. Each frame advances every
-- sprite's time, picks its frame and draws that frame's quad from its page.
-- Prints the ms per frame of FRAMES frames of update + draw + present.
local N = tonumber(os.getenv("N") or "10000")
local FRAMES = tonumber(os.getenv("FRAMES") or "100")
local FRAME_COUNT, ANIMATION_TIME = 16, 1.0
local pages, quads, sprites = {}, {}, {}
local frame, t0 = 0, 0
function love.load()
  for p = 0, 3 do
    pages[p] = love.graphics.newImage("page" .. p .. ".png")
    pages[p]:setFilter("nearest", "nearest")
  end
  for f = 0, FRAME_COUNT - 1 do
    local cell = f % 4
    quads[f] = love.graphics.newQuad((cell % 2) * 16, math.floor(cell / 2) * 16, 16, 16, 32, 32)
  end
  love.math.setRandomSeed(1)
  for i = 1, N do
    sprites[i] = {x = love.math.random(0, 784), y = love.math.random(0, 584),
                  t = love.math.random() * ANIMATION_TIME * 0.999}
  end
  t0 = love.timer.getTime()
end
function love.update(dt)
  dt = 1/60
  for i = 1, N do
    local s = sprites[i]
    s.t = s.t + dt
  end
end
function love.draw()
  local frameTime = ANIMATION_TIME / FRAME_COUNT
  for i = 1, N do
    local s = sprites[i]
    local f = math.floor((s.t % ANIMATION_TIME) / frameTime)
    love.graphics.draw(pages[math.floor(f / 4)], quads[f], s.x, s.y)
  end
  frame = frame + 1
  if frame == FRAMES then
    local t = love.timer.getTime() - t0
    print(string.format("LOVE N=%d frames=%d ms/frame=%.2f", N, FRAMES, t * 1000 / FRAMES))
    love.event.quit()
  end
end

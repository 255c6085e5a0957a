-- A ParticleSystem comparable to the engine's benchmark emitter: particles
-- live LIFE seconds, are born at a rate keeping N alive, leave the centre
-- in every direction at 50 units a second, shrink and fade over their life.
-- MODE=update: fills the system, then times STEPS updates of 1/60 s and
-- prints ns/particle-step. MODE=draw: fills it, then times FRAMES frames of
-- update + draw + present and prints ms/frame.
local N = tonumber(os.getenv("N") or "10000")
local STEPS = tonumber(os.getenv("STEPS") or "1000")
local FRAMES = tonumber(os.getenv("FRAMES") or "100")
local MODE = os.getenv("MODE") or "update"
local LIFE = 1.0
local system
local frame, t0 = 0, 0

local function fill()
  for _ = 1, 90 do system:update(1/60) end
end

function love.load()
  local image = love.graphics.newImage("particle.png")
  system = love.graphics.newParticleSystem(image, math.floor(N * 1.2) + 16)
  system:setParticleLifetime(LIFE, LIFE)
  system:setEmissionRate(N / LIFE)
  system:setSpeed(50, 50)
  system:setSpread(2 * math.pi)
  system:setSizes(1, 0.5)
  system:setColors(1, 1, 1, 1, 1, 1, 1, 0)
  system:setPosition(400, 300)
  system:start()
  fill()
  if MODE == "update" then
    local live = system:getCount()
    local start = love.timer.getTime()
    for _ = 1, STEPS do system:update(1/60) end
    local t = love.timer.getTime() - start
    print(string.format("LOVE N=%d live=%d steps=%d ns/particle-step=%.2f", N, live, STEPS, t * 1e9 / (STEPS * live)))
    love.event.quit()
  end
  t0 = love.timer.getTime()
end

function love.update(dt)
  if MODE == "draw" then system:update(1/60) end
end

function love.draw()
  if MODE ~= "draw" then return end
  love.graphics.setBlendMode("alpha")
  love.graphics.draw(system)
  frame = frame + 1
  if frame == FRAMES then
    local t = love.timer.getTime() - t0
    print(string.format("LOVE N=%d frames=%d ms/frame=%.2f", N, FRAMES, t * 1000 / FRAMES))
    love.event.quit()
  end
end

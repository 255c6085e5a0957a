-- A tile grid (GRID x GRID tiles of 10x10 pixels, tile (i, j) showing frame
-- (i + j) % 16 of a 64x64 sheet of 16x16 frames) seen through an 800x600
-- window that pans 3 pixels a frame and wraps. Each frame fills a
-- SpriteBatch with the visible 80x60 (81x61 with the partial ones) tiles and
-- draws it. Prints the ms per frame of FRAMES frames of update + draw +
-- present.
local GRID = tonumber(os.getenv("GRID") or "64")
local FRAMES = tonumber(os.getenv("FRAMES") or "100")
local SIZE = 10
local sheet, batch
local quads = {}
local panX, frame, t0 = 0, 0, 0
function love.load()
  sheet = love.graphics.newImage("sheet.png")
  sheet:setFilter("nearest", "nearest")
  for f = 0, 15 do
    quads[f] = love.graphics.newQuad((f % 4) * 16, math.floor(f / 4) * 16, 16, 16, 64, 64)
  end
  batch = love.graphics.newSpriteBatch(sheet, 82 * 62, "stream")
  t0 = love.timer.getTime()
end
function love.update(dt)
  panX = panX + 3
end
function love.draw()
  batch:clear()
  local startX = math.floor(panX / SIZE)
  local offsetX = panX - startX * SIZE
  local columns = math.ceil((offsetX + 800) / SIZE)
  local rows = math.ceil(600 / SIZE)
  for r = 0, rows - 1 do
    local j = r % GRID
    for c = 0, columns - 1 do
      local i = (startX + c) % GRID
      batch:add(quads[(i + j) % 16], c * SIZE - offsetX, r * SIZE, 0, SIZE / 16, SIZE / 16)
    end
  end
  love.graphics.draw(batch)
  frame = frame + 1
  if frame == FRAMES then
    local t = love.timer.getTime() - t0
    print(string.format("LOVE GRID=%d frames=%d ms/frame=%.3f", GRID, FRAMES, t * 1000 / FRAMES))
    love.event.quit()
  end
end

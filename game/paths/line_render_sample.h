#pragma once
// A sample component drawing a fixed polyline.

namespace td {
void RegisterLineRenderSample();
}  // namespace td

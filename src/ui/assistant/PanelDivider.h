#pragma once

#include "ui/layout/ResizeStrip.h"

namespace quorvel {

class AssistantPanelHeight;

// The handle along the top edge of the agent panel: a strip 9 points high with a line at its
// top. Dragging it up makes the panel taller.
class PanelDivider : public ResizeStrip {
  public:
    static constexpr int kHeightPoints = 9;

    explicit PanelDivider(AssistantPanelHeight& height);
};

}  // namespace quorvel

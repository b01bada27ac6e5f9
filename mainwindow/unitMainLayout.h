// What the main window remembers of its layout: the nine "Positions" keys,
// the visibility keys of "MainWndVisibility" and the message list's column
// settings in "DA3_Layout.ini"; and how the remembered keys turn into the
// sizes the window applies at start, and the measured sizes back into keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "shell/unitColumnLayout.h"
#include "shell/unitWindowPlace.h"

namespace rp {

// The size a first start opens with, before any size was saved.
inline constexpr int kDesignedWidth = 1100;
inline constexpr int kDesignedHeight = 720;
// Designed pane sizes, used when no layout key says otherwise.
inline constexpr int kDesignedLeftPaneWidth = 220;
inline constexpr int kDesignedContactPaneHeight = 130;
inline constexpr int kDesignedMessageListHeight = 280;
inline constexpr int kDesignedAttachPaneHeight = 64;

// A missing key, or one whose value is not a number, leaves the designed
// value (nullopt).
struct cMainPositions {
  std::optional<int> Height, Width, Left, Top;
  std::optional<int> LeftPaneWidth, ContactPaneHeight, RightPaneWidth, MessageListHeight,
      AttachPane;
};

cMainPositions ReadMainPositions(const platform::IniFile& options);
// Writes all nine keys in one write of the file; keys without a value are
// left as they are.
void WriteMainPositions(platform::IniFile& options, const cMainPositions& p);

// The window's size, place and splitter sizes as the window applies them at
// start. Each splitter's sizes run top to bottom or left to right; an empty
// vector leaves that splitter as designed.
struct cMainLayout {
  int Width = kDesignedWidth;
  int Height = kDesignedHeight;
  std::optional<int> Left, Top;  // both or neither; neither: the desktop places it
  std::vector<int> MainSplit;    // left pane, right pane
  std::vector<int> LeftSplit;    // folder tree, contact pane
  std::vector<int> RightSplit;   // message list, message view
  std::vector<int> ViewSplit;    // message view, attachments pane
};

// The layout to apply for the saved keys: a width outside 200..20000 or a
// height outside 150..20000 falls back to the designed size; a pane whose
// size is not positive keeps its splitter as designed; the other part of
// each splitter gets the rest of the window, at least 50 pixels (100 for
// the right pane). A saved place that would put the window off every one of
// screens is dropped, so the desktop places it.
cMainLayout LayoutFromPositions(const cMainPositions& p,
                                const std::vector<cScreenRect>& screens = {});

// What the window measures of itself when it closes.
struct cMainWindowGeometry {
  int Left = 0, Top = 0, Width = 0, Height = 0;                  // the normal (not maximised) frame
  std::vector<int> MainSplit, LeftSplit, RightSplit, ViewSplit;  // as in cMainLayout
  bool ContactPaneVisible = false;
  bool AttachPaneVisible = false;
  std::vector<int> ColumnWidths;  // message list, by column
  std::vector<int> ColumnOrder;   // message list, visual position -> column
};

// The nine keys to save for a measured window. The contact pane's height
// is saved while the pane is shown or still has a height, the attachments
// pane's only while it is shown with a height: a hidden pane otherwise
// measures 0 and would come back collapsed.
cMainPositions PositionsFromGeometry(const cMainWindowGeometry& g);

// The section of "DA3_Layout.ini" that holds the message list's columns.
inline constexpr const char* kMainWndColumnsSection = "Software\\DA3\\MainWndColumns";

}  // namespace rp

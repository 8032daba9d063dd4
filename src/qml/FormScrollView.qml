import QtQuick
import QtQuick.Controls

// The scrolling body of a dialog. Its content takes the available width; while the content is taller
// than the view, the vertical bar gets a lane of its own at the right, so it never covers a field.
ScrollView {
    id: scroll
    readonly property bool overflowing: contentHeight > availableHeight
    contentWidth: availableWidth
    rightPadding: overflowing ? 20 : 0
    clip: true
}

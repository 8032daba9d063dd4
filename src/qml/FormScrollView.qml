import QtQuick
import QtQuick.Controls

// The scrolling body of a dialog. Its content takes the available width; while the content is taller
// than the view, the vertical bar gets a lane of its own at the right, so it never covers a field.
// The field that takes the keys (by Tab, a click or the dialog's opening) is scrolled into sight,
// with the message under it.
ScrollView {
    id: scroll
    readonly property bool overflowing: contentHeight > availableHeight
    contentWidth: availableWidth
    rightPadding: overflowing ? 20 : 0
    clip: true
    // Forms never scroll sideways: without this, the unseen sideways bar along the bottom edge took
    // the clicks meant for the last row above it.
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    // Brings `item`, when it lies inside this view, fully into sight with a small margin.
    function reveal(item) {
        if (!item || !overflowing)
            return
        let shown = null
        for (let at = item; at; at = at.parent) {
            if (at === scroll) {
                shown = shown || item
                break
            }
            if (!shown && at instanceof OutlinedField)
                shown = at
        }
        if (!shown)
            return
        const bar = scroll.ScrollBar.vertical
        const top = shown.mapToItem(scroll, 0, 0).y - scroll.topPadding
        const bottom = top + shown.height
        const margin = 12
        let y = bar.position * contentHeight
        if (top - margin < 0)
            y += top - margin
        else if (bottom + margin > availableHeight)
            y += bottom + margin - availableHeight
        else
            return
        y = Math.max(0, Math.min(y, contentHeight - availableHeight))
        bar.position = y / contentHeight
    }
    Connections {
        target: scroll.Window.window
        function onActiveFocusItemChanged() { scroll.reveal(scroll.Window.activeFocusItem) }
    }
}

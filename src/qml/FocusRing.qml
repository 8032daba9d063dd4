import QtQuick
import QtQuick.Templates as T

// The keyboard's focus ring, drawn in the overlay above every dialog: once Tab (or an arrow key)
// has brought the focus to a button, check box, switch or drop-down (its visualFocus), a ring in the
// primary colour surrounds it: the circle around the box of a check box, radio button or switch,
// the pill of a button, the outline of a drop-down. It follows the control as views scroll, and is
// hidden while the control lies outside the view that clips it.
Rectangle {
    id: ring
    objectName: "focusRing"
    readonly property T.Control target: {
        const item = ring.Window.activeFocusItem
        return item instanceof T.AbstractButton || item instanceof T.ComboBox ? item : null
    }
    // The control's part that the ring surrounds (its indicator, its background, or itself).
    readonly property Item shape: {
        const control = ring.target
        if (!control)
            return null
        const box = control instanceof T.CheckBox || control instanceof T.RadioButton || control instanceof T.Switch
                  ? (control as T.AbstractButton).indicator : null
        if (box && box.visible)
            return box
        return control.background && control.background.visible ? control.background : control
    }
    readonly property bool round: target !== null && shape !== null && shape !== target
                                  && (target instanceof T.CheckBox || target instanceof T.RadioButton)
    readonly property real gap: round ? 10 : 2
    property bool inSight: false
    visible: target !== null && target.visualFocus && inSight
    color: "transparent"
    border.width: 3
    border.color: Theme.primary
    z: 1500

    // Where the shape is now, in the ring's parent; called once per frame while anything moves.
    function place() {
        const control = ring.target
        const item = ring.shape
        if (!control || !item || !ring.parent || !control.visible) {
            ring.inSight = false
            return
        }
        const at = item.mapToItem(ring.parent, 0, 0)
        let box = Qt.rect(at.x, at.y, item.width, item.height)
        if (ring.round) {
            const size = Math.max(item.width, item.height) + 2 * ring.gap
            box = Qt.rect(at.x + item.width / 2 - size / 2, at.y + item.height / 2 - size / 2, size, size)
        } else {
            box = Qt.rect(box.x - ring.gap, box.y - ring.gap, box.width + 2 * ring.gap, box.height + 2 * ring.gap)
        }
        // Hidden while a clipping view (a scrolled list or form) shows none of the control.
        let shown = true
        for (let view = control.parent; view && shown; view = view.parent) {
            if (!view.clip)
                continue
            const clipAt = view.mapToItem(ring.parent, 0, 0)
            shown = at.x + item.width > clipAt.x && at.x < clipAt.x + view.width
                    && at.y + item.height > clipAt.y && at.y < clipAt.y + view.height
        }
        ring.inSight = shown
        ring.x = box.x
        ring.y = box.y
        ring.width = box.width
        ring.height = box.height
        ring.radius = ring.round ? box.width / 2
                    : control instanceof T.ComboBox ? 8 : Math.min(box.height / 2, 24)
    }
    onTargetChanged: place()
    Connections {
        target: ring.Window.window
        function onAfterAnimating() { ring.place() }
    }
}

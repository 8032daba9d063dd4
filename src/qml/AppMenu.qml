import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A pop-up menu on a surface drawn as a plain rectangle. Material's own menu surface goes through a
// shader-effect layer that some graphics stacks leave blank (a virtual X display does), and then the
// entries float over whatever lies beneath.
Menu {
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 48
        radius: 4
        color: Theme.surfaceContainer
        border.color: Theme.outlineVariant
    }
}

import QtQuick
import QtQuick.Controls

// An icon button whose text is its tooltip.
ToolButton {
    id: control
    property string iconName
    property string tip
    property color iconColor: Theme.textOnSurfaceVariant
    Accessible.name: tip
    implicitWidth: 48
    implicitHeight: 48
    contentItem: Icon {
        name: control.iconName
        color: control.enabled ? control.iconColor : Theme.outline
    }
    // A press hides the tip until the pointer leaves: the dialog the button opens must not keep it
    // drawn over itself (the button under a modal dialog never hears that the hover ended).
    property bool tipDismissed: false
    onPressed: tipDismissed = true
    onClicked: tipDismissed = true
    onHoveredChanged: if (!hovered) tipDismissed = false
    ToolTip.visible: hovered && !tipDismissed && tip.length > 0
    ToolTip.delay: 500
    ToolTip.text: tip
}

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
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 500
    ToolTip.text: tip
}

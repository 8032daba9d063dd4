import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A dialog or form button: text (flat), outlined or filled, with an optional leading icon.
Button {
    id: control
    property string iconName
    property bool filled: false
    property bool outlined: false
    readonly property color inkColor: !enabled ? Theme.outline : (filled ? Theme.textOnPrimary : Theme.primary)
    flat: !filled
    leftPadding: iconName.length > 0 ? 16 : 24
    rightPadding: 24
    topPadding: 0
    bottomPadding: 0
    implicitHeight: 48
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 8
        Icon {
            visible: control.iconName.length > 0
            name: control.iconName
            size: 18
            color: control.inkColor
        }
        Label {
            text: control.text
            color: control.inkColor
            font.pixelSize: 14
            font.weight: Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
    background: Item {
        implicitHeight: 48
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 40
            radius: 20
            color: control.filled ? (control.enabled ? (control.down ? Qt.darker(Theme.primary, 1.15)
                                                        : control.hovered ? Qt.darker(Theme.primary, 1.07)
                                                        : Theme.primary) : Theme.outlineVariant)
                                  : (control.down ? "#1F006A67" : control.hovered ? "#14006A67" : "transparent")
            border.width: control.outlined ? 1 : 0
            border.color: control.enabled ? Theme.outline : Theme.outlineVariant
        }
    }
}

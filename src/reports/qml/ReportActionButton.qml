import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One of the two buttons of the reports screen: outlined or filled, with a leading icon, or a small
// spinning indicator while the report it started is being produced.
Button {
    id: control
    property string iconName
    property bool filled: false
    property bool spinning: false
    readonly property color inkColor: !enabled && !spinning ? Theme.outline : (filled ? Theme.textOnPrimary : Theme.primary)
    flat: !filled
    leftPadding: 16
    rightPadding: 24
    topPadding: 0
    bottomPadding: 0
    implicitHeight: 48
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 8
        Icon {
            visible: !control.spinning
            name: control.iconName
            size: 18
            color: control.inkColor
        }
        BusyIndicator {
            objectName: "reportSpinner"
            visible: control.spinning
            running: control.spinning
            padding: 0
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Material.accent: control.inkColor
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
                                                        : Theme.primary)
                                                     : (control.spinning ? Theme.primary : Theme.outlineVariant))
                                  : (control.down ? "#1F006A67" : control.hovered ? "#14006A67" : "transparent")
            opacity: control.filled && control.spinning ? 0.8 : 1
            border.width: control.filled ? 0 : 1
            border.color: control.enabled ? Theme.outline : Theme.outlineVariant
        }
    }
}

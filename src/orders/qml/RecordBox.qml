import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A box of the new-order form: an icon, a heading and what is chosen (or what is missing).
Rectangle {
    id: box
    property string iconName
    property string heading
    property string text
    property string detail
    property bool muted: false
    implicitHeight: row.implicitHeight + 32
    radius: 12
    color: Theme.surfaceContainerLowest
    border.color: Theme.outlineVariant

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 16
        Icon {
            name: box.iconName
            color: box.muted ? Theme.textOnSurfaceVariant : Theme.primary
            Layout.alignment: Qt.AlignTop
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: box.heading
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Theme.textOnSurfaceVariant
            }
            Label {
                objectName: "boxText"
                text: box.text
                font.pixelSize: 16
                color: box.muted ? Theme.textOnSurfaceVariant : Theme.textOnSurface
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                visible: box.detail.length > 0
                text: box.detail
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}

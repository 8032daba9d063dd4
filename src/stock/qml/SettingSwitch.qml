import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A switch with its title and subtitle at the left; it shows `checked` and reports each toggle.
Item {
    id: row
    property string title
    property string subtitle
    property bool checked
    signal toggled(bool on)
    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight) + 8
    implicitWidth: 320

    ColumnLayout {
        id: texts
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Label {
            text: row.title
            font.pixelSize: 16
            color: Theme.textOnSurface
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            text: row.subtitle
            font.pixelSize: 14
            color: Theme.textOnSurfaceVariant
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TapHandler { onTapped: row.toggled(!row.checked) }
    }
    Switch {
        id: toggle
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        Accessible.name: row.title
        onToggled: {
            const on = checked
            checked = Qt.binding(() => row.checked)
            row.toggled(on)
        }
    }
}

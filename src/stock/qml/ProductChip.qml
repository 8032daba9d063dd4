import QtQuick
import QtQuick.Controls

// A compact status chip of a product card ("Inativo", "Em teste") in its own colour.
Rectangle {
    id: chip
    property string text
    property color tint
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 24
    radius: 8
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    border.width: 1
    border.color: tint
    Label {
        id: label
        anchors.centerIn: parent
        text: chip.text
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Qt.darker(chip.tint, 1.35)
    }
}

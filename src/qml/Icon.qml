import QtQuick

// A Material Icons glyph by its ligature name.
Text {
    property string name
    property real size: 24
    text: name
    font.family: Theme.iconFont
    font.pixelSize: size
    color: Theme.textOnSurfaceVariant
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}

import QtQuick

// A card of the alpha subsystem. Its text names a beta type inside a string, which is no use of it.
Rectangle {
    property string label: "BetaRow"
    property string quoted: 'BetaRow \' BetaRow'
}

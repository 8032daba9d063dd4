import QtQuick

Column {
    property AlphaForm form
    AlphaCard {}
    AlphaCard {}
}

import QtQuick

// Beta's view: its own row and a shared button (from the shared folder); not an AlphaCard.
Column {
    /* An AlphaForm
       would be alpha's. */
    property string url: "https://example.org/AlphaCard"
    BetaRow {}
    SharedButton { text: "AlphaForm" }
}

import QtQuick

Row {}

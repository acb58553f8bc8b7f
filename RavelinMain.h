#pragma once

#include <QMainWindow>

// The main window.
class TFormRavelin : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormRavelin(QWidget *parent = nullptr);
};

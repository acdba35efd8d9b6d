// The about box: the program's name and version, its icon, and links to the
// product's and the maker's web sites.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class TURLLabel;

class TfrmAbout : public QDialog {
 public:
  // AppName: the application's name the box is about ("Ostrel").
  TfrmAbout(const QString& AppName, const QString& HomePage, const QString& MakerPage,
            QWidget* Parent = nullptr);

  QLabel* lbName;
  QLabel* lbVersion;
  TURLLabel* lbHomePage;
  TURLLabel* lbMaker;
};

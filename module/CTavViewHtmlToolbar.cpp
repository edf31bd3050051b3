// placeholder: toolbar and find bar
#include "CTavViewHtml.h"
#include <QLineEdit>
// The view is the edit's Qt parent and deletes it, so m_findEdit needs no delete.
void CTavViewHtml::createToolBar() { m_findEdit = new QLineEdit(this); }
void CTavViewHtml::setup_Find(QMainWindow*) {}
void CTavViewHtml::FindTextInEditor(bool) {}
void CTavViewHtml::OnfindTextEdited(QString) {}
void CTavViewHtml::OnActNextClick(bool) {}
void CTavViewHtml::OnActPrevClick(bool) {}

// The main window's actions and menus; see main_menus.h.
#include "app/ui/main/main_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>

#include <initializer_list>

#include "app/ui/main/area_parts.h"

namespace {

// One row of the action table. CreateMainActions turns each row into a QAction owned by the
// window, and from then on the menus and the window reach it through MainAction by `name` alone. A
// name must therefore be unique in the table and spelled alike wherever it is looked up, while
// captions may repeat, as "Изтриване" does.
struct TActionSpec {
  const char* name;
  const char* caption;
  const char* shortcut;  // "" for none
};

// Every action of the main window with its caption and shortcut.
constexpr TActionSpec kActions[] = {
    {"acNewProfile", "Добавяне", ""},
    {"acDeleteProfile", "Изтриване", ""},
    {"acSettingsProfile", "Настройка", ""},
    {"acChoosePeriod", "Избор на период", ""},
    {"acSmetkoplan", "Сметкоплан", ""},
    {"acLoadSmetkoplan", "Зареди сметките", ""},
    {"acParagrafList", "Параграфи", ""},
    {"acLoadParagrafList", "Зареди параграфите", ""},
    {"acRazlikaSuma", "Сума", "Ctrl+S"},
    {"acRazlikaOstatyk", "Остатък", "Ctrl+O"},
    {"acEraseRazlika", "Изтриване на всички отнесени разлики", ""},
    {"acAddSmetki", "Добавяне", ""},
    {"acEditUserSmetki", "Редакция", ""},
    {"acDeleteUserSmetki", "Изтриване", ""},
    {"acEraseOsn_Razlika", "Изтриване на всички забележки", ""},
    {"acReadData", "Прочитане на данни", ""},
    {"acEraseData", "Изтриване на всички данни", ""},
    {"acGetAddressB3", "Зареждане на адресите", ""},
    {"acGetAddressBalance", "Вземи адресите", ""},
    {"acPathB3", "Избор", ""},
    {"acPathBalance", "Избор", ""},
    {"acOpenB3", "Преглед", ""},
    {"acOpenBalance", "Преглед", ""},
    {"acSaveReport", "Запис на отчет", ""},
    {"acViewReport", "Преглед на отчет", ""},
    {"acAddProfileFromFile", "Зареждане на настройки", ""},
    {"acDownloadProfileSettings", "Настройки от Интернет", ""},
    {"acSpravka", "Преглед", ""},
    {"acExport", "Експорт", "Ctrl+E"},
    {"acAssociate", "Асоцииране", ""},
    {"acAbout", "За програмата", ""},
    {"acExit", "Изход", ""},
    {"acHelp", "Помощ за МИРОЛ Равнение", ""},
    {"acSC_READ", "acSC_READ", ""},
    {"acSC_OB", "acSC_OB", ""},
};

// The actions whose handlers exist; every other one stays disabled until
// its feature arrives.
constexpr const char* kHandledActions[] = {"acChoosePeriod",
                                           "acExit",
                                           "acNewProfile",
                                           "acDeleteProfile",
                                           "acSettingsProfile",
                                           "acReadData",
                                           "acEraseData",
                                           "acPathB3",
                                           "acPathBalance",
                                           "acOpenB3",
                                           "acOpenBalance",
                                           "acSaveReport",
                                           "acSmetkoplan",
                                           "acParagrafList",
                                           "acAssociate",
                                           "acAbout",
                                           "acSpravka",
                                           "acViewReport",
                                           "acExport",
                                           "acAddProfileFromFile",
                                           "acDownloadProfileSettings"};

// Puts the window's own actions in the menu, not copies, in the order of `names`. An action listed
// in two menus, such as "acSaveReport", thus keeps one caption, state and handler in both. The
// actions must exist already.
void AddActions(QMenu* menu, const QWidget& window, std::initializer_list<const char*> names) {
  for (const char* name : names) menu->addAction(MainAction(window, Text(name)));
}

void CreateHelpMenu(QMainWindow& window, const std::function<void(const QString&)>& choose_theme) {
  QMenu* help = window.menuBar()->addMenu(Text("Помощ"));
  AddActions(help, window, {"acHelp", "acAssociate"});
  QMenu* themes = help->addMenu(Text("Тема"));
  // The group is exclusive by default: checking one theme unchecks the one before it.
  auto* theme_group = new QActionGroup(themes);
  for (const QString& key : QStyleFactory::keys()) {
    auto* item = themes->addAction(key);
    item->setCheckable(true);
    theme_group->addAction(item);
    // Both captures are copies, because the item can be chosen long after this function returned,
    // when the caller's `choose_theme` and the loop's `key` may be gone.
    QObject::connect(item, &QAction::triggered, &window, [choose_theme, key] { choose_theme(key); });
  }
  help->addSeparator();
  AddActions(help, window, {"acAbout"});
}

}  // namespace

// Must run before any handler is connected or menu built, since both look the actions up by name.
void CreateMainActions(QWidget& window) {
  for (const TActionSpec& def : kActions) {
    auto* action = new QAction(Text(def.caption), &window);
    action->setObjectName(Text(def.name));
    // An empty string starts with its terminating zero, so "" sets no shortcut, while "Ctrl+S"
    // starts with 'C' and is parsed.
    if (*def.shortcut != 0) action->setShortcut(QKeySequence(Text(def.shortcut)));
    action->setEnabled(false);
  }
  // A second pass, once all the actions exist: "acExit" is enabled here, while "acHelp", not in
  // the list, stays disabled. The lookup result is used unchecked, so every name listed must also
  // stand in kActions.
  for (const char* name : kHandledActions) MainAction(window, Text(name))->setEnabled(true);
}

// Searches the window's direct children only, so an action of the same name deeper in the widget
// tree is not found. The window is const, yet the action returned can be changed.
QAction* MainAction(const QWidget& window, const QString& name) {
  return window.findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void CreateMainMenus(QMainWindow& window, const std::function<void(const QString&)>& choose_theme) {
  QMenuBar* bar = window.menuBar();
  QMenu* file = bar->addMenu(Text("Файл"));
  AddActions(file, window, {"acSaveReport", "acViewReport"});
  file->addSeparator();
  // A heading for the two entries below it, not an action of the window: it has no object name,
  // and being disabled it cannot be chosen.
  auto* label = file->addAction(Text("Зареждане на настройки"));
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setEnabled(false);
  AddActions(file, window, {"acDownloadProfileSettings"});
  // The action's own caption repeats the heading's, so a separate entry with a shorter caption
  // stands in for it. Choosing it triggers the action, and only the enabled state is followed, not
  // later changes of caption.
  MenuItem(file, MainAction(window, "acAddProfileFromFile"), "От Файл");

  QMenu* report = bar->addMenu(Text("Отчет"));
  AddActions(report, window,
             {"acChoosePeriod", "acEraseOsn_Razlika", "acEraseRazlika", "acEraseData", "acSettingsProfile"});
  report->addSeparator();
  AddActions(report, window, {"acSaveReport", "acSpravka", "acReadData"});

  QMenu* profile = bar->addMenu(Text("Профил"));
  AddActions(profile, window, {"acDeleteProfile", "acNewProfile"});
  profile->addSeparator();
  AddActions(profile, window, {"acSettingsProfile"});

  CreateHelpMenu(window, choose_theme);

  auto* exit = new QToolButton(bar);
  exit->setObjectName("ExitButton");
  // The button takes its text and enabled state from the action, and a click triggers it, so
  // whatever is connected to "acExit" serves the button too.
  exit->setDefaultAction(MainAction(window, "acExit"));
  exit->setAutoRaise(true);
  bar->setCornerWidget(exit, Qt::TopRightCorner);
}

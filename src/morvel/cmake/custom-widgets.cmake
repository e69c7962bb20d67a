# The widget kit: buttons, context menu, line edits, drop-down, check box, labels, accordion,
# page title, the thumbnail grids' list view and the threads that prepare their rows ahead,
# and the aspect-ratio picture label, shared by the program's forms, dialogs and pages.
set(area ${CMAKE_CURRENT_LIST_DIR}/../custom-widgets)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/Accordion.cpp ${area}/Accordion.h ${area}/Accordion.ui
  ${area}/AspectRatioPixmapLabel.cpp ${area}/AspectRatioPixmapLabel.h
  ${area}/AutoResizeLineEdit.cpp ${area}/AutoResizeLineEdit.h
  ${area}/ContentPageTitle.cpp ${area}/ContentPageTitle.h ${area}/ContentPageTitle.ui
  ${area}/DateLineEdit.cpp ${area}/DateLineEdit.h
  ${area}/DefaultLabel.cpp ${area}/DefaultLabel.h
  ${area}/DropDownItem.cpp ${area}/DropDownItem.h
  ${area}/DropDownPopUp.cpp ${area}/DropDownPopUp.h
  ${area}/EmailLineEdit.cpp ${area}/EmailLineEdit.h
  ${area}/GridLookAhead.cpp ${area}/GridLookAhead.h
  ${area}/HeaderLabel.cpp ${area}/HeaderLabel.h
  ${area}/OstrelMorvelButton.cpp ${area}/OstrelMorvelButton.h
  ${area}/OstrelMorvelCheckBox.cpp ${area}/OstrelMorvelCheckBox.h ${area}/OstrelMorvelCheckBox.ui
  ${area}/OstrelMorvelContextMenu.cpp ${area}/OstrelMorvelContextMenu.h
  ${area}/OstrelMorvelDropDownMenu.cpp ${area}/OstrelMorvelDropDownMenu.h
  ${area}/OstrelMorvelHeader.cpp ${area}/OstrelMorvelHeader.h
  ${area}/OstrelMorvelLineEdit.cpp ${area}/OstrelMorvelLineEdit.h
  ${area}/OstrelMorvelListView.cpp ${area}/OstrelMorvelListView.h
  ${area}/PasswordLineEdit.cpp ${area}/PasswordLineEdit.h
  ${area}/SecondaryOstrelMorvelButton.cpp ${area}/SecondaryOstrelMorvelButton.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets Qt5::Concurrent)

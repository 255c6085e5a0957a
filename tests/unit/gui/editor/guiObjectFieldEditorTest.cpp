// The object inspector on a real canvas: groups and rows of a test class
// (array elements, typed editors, a datablock drop-down), the editors driven
// with the mouse and keys, the group animation, dynamic fields added,
// renamed, refused and deleted, rows that fail to register, and objects,
// rows and dialogs deleted while the inspector shows them.
#include "unit/gui/controls/controlsFixture.h"

#include "console/consoleTypes.h"
#include "gui/controls/guiCheckBoxCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/editor/guiObjectFieldEditor.h"
#include "gui/editor/guiObjectFieldEditorDynamicField.h"
#include "gui/editor/guiObjectFieldEditorTypes.h"
#include "platform/platformString.h"

#include <cctype>
#include <string>
#include <vector>

// An object with one field of every kind the inspector treats apart: plain
// fields and a four-element array outside any group, typed fields in the
// group "Look", a deprecated field.
class InspectorProbe : public SimObject
{
   typedef SimObject Parent;

public:
   S32 mCount = 3;
   S32 mOffset[4] = {0, 0, 0, 0};
   const char* mImage = "";
   S32 mMode = 0;
   bool mLit = true;
   ColorI mTint = ColorI(1, 2, 3, 255);
   ColorF mShade = ColorF(0.5f, 0.5f, 0.5f, 1.0f);
   SimObjectPtr<AudioDescription> mSound;

   static void registerFields();
   DECLARE_CONOBJECT(InspectorProbe);
};

// A row whose value editor cannot be built: it fails its registration.
class InspectorBrokenRow : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   DECLARE_CONOBJECT(InspectorBrokenRow);
   GuiControl* constructEditControl() override { return nullptr; }
};

IMPLEMENT_CONOBJECT(InspectorProbe);
IMPLEMENT_CONOBJECT(InspectorBrokenRow);

namespace
{
   const EnumTable::Enums kModeEnums[] = {{0, "Calm"}, {5, "Storm"}};
   const EnumTable kModeTable = {2, kModeEnums};
}

void InspectorProbe::registerFields()
{
   Parent::registerFields();
   declareField("count", TypeS32, Offset(mCount, InspectorProbe));
   declareField("offset", TypeS32, Offset(mOffset, InspectorProbe), 4, nullptr);
   declareField("image", TypeFilename, Offset(mImage, InspectorProbe));
   beginFieldGroup("Look");
   declareField("mode", TypeEnum, Offset(mMode, InspectorProbe), 1, &kModeTable);
   declareField("lit", TypeBool, Offset(mLit, InspectorProbe));
   declareDeprecatedField("oldLook");
   declareField("tint", TypeColorI, Offset(mTint, InspectorProbe));
   declareField("shade", TypeColorF, Offset(mShade, InspectorProbe));
   declareField("sound", TypeAudioDescriptionPtr, Offset(mSound, InspectorProbe));
   endFieldGroup("Look");
}

using namespace ctltest;

namespace
{
   class InspectorTest : public ControlsTest
   {
   protected:
      InspectorTest() : ControlsTest(400, 300) {}

      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString(
            "new GuiControlProfile(GuiInspectorFieldProfile : GuiDefaultProfile) { fillColor = \"200 200 200 255\";"
            "   borderColor = \"0 0 0 255\"; fontColor = \"0 0 0 255\"; };"
            "new GuiControlProfile(GuiInspectorTextEditProfile : GuiDefaultProfile) { canKeyFocus = true;"
            "   fontColor = \"0 0 0 255\"; };"
            "new GuiControlProfile(InspectorTypeEnumProfile : GuiDefaultProfile) { canKeyFocus = true; };"
            "new GuiControlProfile(InspectorTypeCheckboxProfile : GuiDefaultProfile) { };"
            "new GuiControlProfile(GuiInspectorTypeFileNameProfile : GuiDefaultProfile) { };");
         inspector = add<GuiInspector>(RectI(0, 0, 300, 300));
      }

      InspectorProbe* probe(const char* name)
      {
         std::string script = std::string("return new InspectorProbe(") + name + ");";
         return dynamic_cast<InspectorProbe*>(Sim::findObject(Con::evalString(script.c_str())));
      }
      std::string eval(const std::string& script) { return Con::evalString(script.c_str()); }
      std::string id(SimObject* object) { return std::to_string(object->getId()); }

      // Names in lower case: a name interned earlier in the process keeps
      // the spelling it was first interned with.
      static std::string lower(std::string text)
      {
         for (char& c : text)
            c = char(std::tolower(U8(c)));
         return text;
      }
      std::vector<std::string> captions()
      {
         std::vector<std::string> out;
         for (GuiInspectorGroup* group : inspector->getGroups())
            out.push_back(lower(group->getCaption()));
         return out;
      }
      std::vector<std::string> rowNames(GuiInspectorGroup* group)
      {
         std::vector<std::string> out;
         for (GuiInspectorField* row : group->getFields())
            out.push_back(lower(row->getFieldName()));
         return out;
      }
      GuiInspectorField* row(const char* group, const char* name)
      {
         GuiInspectorGroup* g = inspector->findGroup(group);
         return g ? g->findField(name) : nullptr;
      }
      std::string editText(GuiInspectorField* r)
      {
         GuiTextCtrl* text = dynamic_cast<GuiTextCtrl*>(r->getEditControl());
         return text ? text->getText() : "?";
      }
      // A click at a point of a control (its own space).
      void clickAt(GuiControl* control, Point2I at)
      {
         const Point2I p = control->localToScreen(at);
         click(p.x, p.y);
      }
      void clickCentre(GuiControl* control)
      {
         clickAt(control, Point2I(control->getWidth() / 2, control->getHeight() / 2));
      }
      // Replaces the text of a focused edit and presses Return.
      void retype(GuiControl* edit, const std::string& text)
      {
         clickAt(edit, Point2I(edit->getWidth() - 2, edit->getHeight() / 2));
         ASSERT_TRUE(edit->hasFocus());
         dynamic_cast<GuiTextEditCtrl*>(edit)->selectAllText();
         key(KEY_BACKSPACE);
         typeText(text);
         key(KEY_RETURN);
      }
      void typeText(const std::string& text)
      {
         for (char c : text)
         {
            U16 code = KEY_SPACE;
            if (c >= 'a' && c <= 'z')
               code = U16(KEY_A + (c - 'a'));
            else if (c >= 'A' && c <= 'Z')
               code = U16(KEY_A + (c - 'A'));
            else if (c >= '0' && c <= '9')
               code = U16(KEY_0 + (c - '0'));
            key(code, U16(U8(c)), c >= 'A' && c <= 'Z' ? U8(SI_LSHIFT) : U8(0));
         }
      }

      GuiInspector* inspector = nullptr;
   };

   // The texts of a drop-down's entries, in order.
   std::vector<std::string> menuTexts(GuiControl* control)
   {
      std::vector<std::string> out;
      GuiPopUpMenuCtrl* menu = dynamic_cast<GuiPopUpMenuCtrl*>(control);
      if (!menu)
         return out;
      menu->onAction();
      if (GuiPopupTextListCtrl* list = menu->getPopupList())
         for (S32 i = 0; i < list->rowCount(); i++)
            out.push_back(list->row(i).text);
      menu->closePopup();
      return out;
   }
}

TEST_F(InspectorTest, GroupsArrayRowsAndTypedEditors)
{
   InspectorProbe* p = probe("InspProbeA");
   ASSERT_TRUE(p);
   inspector->inspect(p);
   EXPECT_EQ(eval("return " + id(inspector) + ".getInspectObject();"), id(p));
   EXPECT_EQ(captions(), (std::vector<std::string>{"general", "simbase", "look", "dynamic fields"}));

   GuiInspectorGroup* general = inspector->findGroup("general");
   ASSERT_TRUE(general);
   EXPECT_EQ(rowNames(general),
             (std::vector<std::string>{"count", "offset0", "offset1", "offset2", "offset3", "image"}));
   EXPECT_EQ(rowNames(inspector->findGroup("Look")),
             (std::vector<std::string>{"mode", "lit", "tint", "shade", "sound"}));
   EXPECT_EQ(lower(general->findField("OFFSET3")->getCaption()), "offset3");
   // Six rows of 20 with a line between: the stack is 126 high, the group 19 more.
   EXPECT_EQ(general->getHeight(), 145);
   EXPECT_EQ(inspector->findGroup("Dynamic Fields")->getHeight(), 18 + 60);

   // Each typed field gets its editor class.
   EXPECT_STREQ(row("General", "image")->getClassName(), "GuiInspectorTypeFileName");
   EXPECT_STREQ(row("Look", "mode")->getClassName(), "GuiInspectorTypeEnum");
   EXPECT_STREQ(row("Look", "lit")->getClassName(), "GuiInspectorTypeCheckBox");
   EXPECT_STREQ(row("Look", "tint")->getClassName(), "GuiInspectorTypeColorI");
   EXPECT_STREQ(row("Look", "shade")->getClassName(), "GuiInspectorTypeColorF");
   EXPECT_STREQ(row("Look", "sound")->getClassName(), "GuiInspectorDatablockField");
   EXPECT_STREQ(row("General", "count")->getClassName(), "GuiInspectorField");
   EXPECT_STREQ(row("Look", "mode")->getEditControl()->getName(),
                ("IE_GuiPopUpMenuCtrl_" + id(p) + "_Field").c_str());

   // apply on element 2 writes element 2 only.
   GuiInspectorField* offset2 = row("General", "offset2");
   eval(id(offset2) + ".apply(7);");
   EXPECT_EQ(p->mOffset[0], 0);
   EXPECT_EQ(p->mOffset[1], 0);
   EXPECT_EQ(p->mOffset[2], 7);
   EXPECT_EQ(p->mOffset[3], 0);
   EXPECT_EQ(editText(offset2), "7");

   // Typing: Return applies, and so does leaving the editor.
   frame();
   retype(row("General", "offset1")->getEditControl(), "42");
   EXPECT_EQ(p->mOffset[1], 42);
   retype(row("General", "count")->getEditControl(), "5");
   EXPECT_EQ(p->mCount, 5);
   clickAt(row("General", "count")->getEditControl(), Point2I(4, 10));
   key(KEY_END);
   typeText("1");
   clickAt(row("General", "offset3")->getEditControl(), Point2I(4, 10));
   EXPECT_EQ(p->mCount, 51);

   // The same object again refreshes the values and keeps rows and heights.
   GuiInspectorField* countRow = row("General", "count");
   const S32 lookHeight = inspector->findGroup("Look")->getHeight();
   eval("InspProbeA.count = 11;");
   inspector->inspect(p);
   EXPECT_EQ(row("General", "count"), countRow);
   EXPECT_EQ(editText(countRow), "11");
   EXPECT_EQ(general->getHeight(), 145);
   EXPECT_EQ(inspector->findGroup("Look")->getHeight(), lookHeight);
}

TEST_F(InspectorTest, EnumBoolDatablockAndProfileEditors)
{
   eval("datablock AudioDescription(inspGamma) { volume = 1; };"
        "datablock AudioDescription(inspAlpha) { volume = 1; };"
        "datablock AudioDescription(InspBeta) { volume = 1; };"
        "datablock AudioDescription() { volume = 1; };");
   InspectorProbe* p = probe("InspProbeB");
   inspector->inspect(p);
   frame();

   // The datablocks of the field's class, Z to A without regard to case; the
   // profile (another class) and the unnamed one are left out.
   GuiInspectorField* sound = row("Look", "sound");
   EXPECT_EQ(menuTexts(sound->getEditControl()),
             (std::vector<std::string>{"inspGamma", "InspBeta", "inspAlpha", "ClickDesc"}));

   // The enumeration's labels in table order, the values as ids; choosing
   // Storm assigns it and shows the object again.
   GuiInspectorField* mode = row("Look", "mode");
   GuiPopUpMenuCtrl* menu = dynamic_cast<GuiPopUpMenuCtrl*>(mode->getEditControl());
   ASSERT_TRUE(menu);
   EXPECT_EQ(menuTexts(menu), (std::vector<std::string>{"Calm", "Storm"}));
   EXPECT_STREQ(menu->getTextById(5), "Storm");
   EXPECT_STREQ(menu->getText(), "Calm");
   clickCentre(menu);
   ASSERT_TRUE(menu->isOpen());
   frame();
   GuiPopupTextListCtrl* list = menu->getPopupList();
   const Point2I second = list->localToScreen(Point2I(4, list->getCellExtent().y + 2));
   click(second.x, second.y);
   EXPECT_FALSE(menu->isOpen());
   EXPECT_EQ(p->mMode, 5);
   EXPECT_EQ(row("Look", "mode"), mode);
   EXPECT_STREQ(menu->getText(), "Storm");

   // The datablock drop-down assigns by name too.
   GuiPopUpMenuCtrl* blocks = dynamic_cast<GuiPopUpMenuCtrl*>(sound->getEditControl());
   clickCentre(blocks);
   ASSERT_TRUE(blocks->isOpen());
   frame();
   list = blocks->getPopupList();
   const Point2I second2 = list->localToScreen(Point2I(4, list->getCellExtent().y + 2));
   click(second2.x, second2.y);
   ASSERT_TRUE(p->mSound.get());
   EXPECT_STREQ(p->mSound->getName(), "InspBeta");

   // A true bool shows a checked box, inset; a click applies the box's value.
   GuiCheckBoxCtrl* box = dynamic_cast<GuiCheckBoxCtrl*>(row("Look", "lit")->getEditControl());
   ASSERT_TRUE(box);
   EXPECT_STREQ(box->getValue(), "1");
   EXPECT_EQ(box->getIndent(), 4);
   clickCentre(box);
   EXPECT_FALSE(p->mLit);
   clickCentre(box);
   EXPECT_TRUE(p->mLit);

   // A control's Profile field: the named profiles, Z to A.
   GuiControl* shown = add<GuiControl>(RectI(320, 10, 40, 40), "profile = InspectorTypeEnumProfile;", nullptr,
                                      "InspShownCtrl");
   inspector->inspect(shown);
   GuiInspectorField* profileRow = row("Parent", "Profile");
   ASSERT_TRUE(profileRow);
   EXPECT_STREQ(profileRow->getClassName(), "GuiInspectorTypeGuiProfile");
   std::vector<std::string> names = menuTexts(profileRow->getEditControl());
   ASSERT_GE(names.size(), 6u);
   for (size_t i = 1; i < names.size(); i++)
      EXPECT_GT(strCompareNoCase(names[i - 1].c_str(), names[i].c_str()), 0) << names[i];
   eval(id(profileRow) + ".apply(GuiInspectorFieldProfile);");
   EXPECT_STREQ(shown->getProfile()->getName(), "GuiInspectorFieldProfile");
   EXPECT_TRUE(shown->isAwake());
   // A control has no fields outside its groups: no "General".
   EXPECT_FALSE(inspector->findGroup("General"));
   EXPECT_EQ(captions().back(), "dynamic fields");
}

TEST_F(InspectorTest, FileAndColourButtonsPassTheValueAsAnArgument)
{
   // The editor scripts' choosers: they record what they were given and
   // answer through the row's apply method.
   eval("function getLoadFilename(%filter, %apply, %current)"
        "{ $inspFilter = %filter; $inspCurrent = %current;"
        "  %row = getWord(strreplace(%apply, \".\", \" \"), 0); %row.apply(\"ui/chosen.png\"); }"
        "function getColorI(%colour, %apply)"
        "{ $inspColour = %colour; %row = getWord(strreplace(%apply, \".\", \" \"), 0); %row.apply(\"10 20 30 40\"); }"
        "function getColorF(%colour, %apply) { $inspColourF = %colour; }");
   InspectorProbe* p = probe("InspProbeC");
   // A file name that would end a quoted string in script text.
   const std::string tricky = "pics/a\"); $inspInjected = 1; (\"b.png";
   p->setFieldText(gStringTable->intern("image"), nullptr, tricky.c_str());
   inspector->inspect(p);
   frame();

   GuiInspectorTypeFileName* image = dynamic_cast<GuiInspectorTypeFileName*>(row("General", "image"));
   ASSERT_TRUE(image);
   GuiControl* browse = image->getBrowseButton();
   ASSERT_TRUE(browse);
   // The button sits at the right end of the row, the edit left of it.
   EXPECT_EQ(browse->getBounds(), RectI(image->getWidth() - 26, 2, 20, 16));
   const S32 cw = image->captionWidth();
   EXPECT_EQ(image->getEditControl()->getBounds(), RectI(cw - 1, 0, image->getWidth() - cw - 23, 20));
   const std::string before = image->getData();
   clickCentre(browse);
   EXPECT_EQ(Con::readVariable("$inspFilter"), std::string("*.*"));
   EXPECT_EQ(Con::readVariable("$inspCurrent"), before);
   EXPECT_NE(before.find("$inspInjected"), std::string::npos);
   EXPECT_EQ(Con::readVariable("$inspInjected"), std::string(""));
   EXPECT_STREQ(p->mImage, "ui/chosen.png");
   EXPECT_EQ(editText(image), "ui/chosen.png");

   GuiInspectorTypeColorI* tint = dynamic_cast<GuiInspectorTypeColorI*>(row("Look", "tint"));
   ASSERT_TRUE(tint);
   EXPECT_STREQ(tint->getColorCommand(), "getColorI");
   clickCentre(tint->getBrowseButton());
   EXPECT_EQ(Con::readVariable("$inspColour"), std::string("1 2 3 255"));
   EXPECT_EQ(p->mTint, ColorI(10, 20, 30, 40));
   GuiInspectorTypeColorF* shade = dynamic_cast<GuiInspectorTypeColorF*>(row("Look", "shade"));
   ASSERT_TRUE(shade);
   clickCentre(shade->getBrowseButton());
   EXPECT_EQ(Con::readVariable("$inspColourF"), std::string("0.5 0.5 0.5 1"));
   // The colour base class serves no type.
   EXPECT_EQ(ConsoleBaseType::typeById(TypeColorF)->getInspectorClassName(), std::string("GuiInspectorTypeColorF"));
}

TEST_F(InspectorTest, GroupCollapsesInThreeTicks)
{
   InspectorProbe* p = probe("InspProbeD");
   inspector->inspect(p);
   GuiInspectorGroup* general = inspector->findGroup("General");
   GuiInspectorGroup* simBase = inspector->findGroup("SimBase");
   general->resize(general->getPosition(), Point2I(general->getWidth(), 100));
   EXPECT_EQ(placed(simBase)->getTop(), 101);
   frame();

   // A press left of the caption column does nothing; in the header it
   // starts the collapse.
   clickAt(general, Point2I(10, 8));
   EXPECT_FALSE(general->isAnimating());
   clickAt(general, Point2I(40, 8));
   EXPECT_TRUE(general->isAnimating());
   general->tick();
   EXPECT_EQ(general->getHeight(), 59);
   EXPECT_EQ(placed(simBase)->getTop(), 60);
   // A press while it runs is ignored.
   clickAt(general, Point2I(40, 8));
   general->tick();
   EXPECT_EQ(general->getHeight(), 18);
   EXPECT_TRUE(general->isAnimating());
   general->tick();
   EXPECT_FALSE(general->isAnimating());
   EXPECT_FALSE(general->isExpanded());
   EXPECT_EQ(placed(simBase)->getTop(), 19);

   // Expanding again grows to the rows' height.
   clickAt(general, Point2I(40, 8));
   for (int i = 0; i < 3; i++)
      general->tick();
   EXPECT_FALSE(general->isAnimating());
   EXPECT_TRUE(general->isExpanded());
   EXPECT_EQ(general->getHeight(), 145);
   frame();

   // The group paints its rows' area white; a row paints its cells in its
   // profile's fill colour.
   GuiInspectorField* count = general->findField("count");
   const Point2I cell = count->localToScreen(Point2I(3, 10));
   const Point2I content = general->localToScreen(Point2I(general->getWidth() - 2, 140));
   frame();
   EXPECT_TRUE(near(pixelAt(cell.x, cell.y), ColorI(200, 200, 200, 255))) << text(pixelAt(cell.x, cell.y));
   EXPECT_TRUE(near(pixelAt(content.x, content.y), ColorI(255, 255, 255, 255)))
      << text(pixelAt(content.x, content.y));
}

TEST_F(InspectorTest, DynamicFieldsAddedRenamedRefusedAndDeleted)
{
   InspectorProbe* p = probe("InspProbeE");
   inspector->inspect(p);
   GuiInspectorDynamicGroup* dynamic = dynamic_cast<GuiInspectorDynamicGroup*>(inspector->getGroups().back());
   ASSERT_TRUE(dynamic);
   EXPECT_EQ(dynamic->getHeight(), 78);
   frame();

   // The press area at the left of the "Add Field" line.
   clickAt(dynamic, Point2I(4, 26));
   EXPECT_STREQ(p->getFieldText(gStringTable->intern("NewDynamicField"), nullptr), "Default Value");
   ASSERT_EQ(dynamic->getFields().size(), 1u);
   // Shrinks to its row's height over the ticks and stays expanded.
   for (int i = 0; i < 4; i++)
      dynamic->tick();
   EXPECT_EQ(dynamic->getHeight(), 18 + 24 + 1);
   EXPECT_TRUE(dynamic->isExpanded());

   // Twice: the field exists, no second row.
   contest::CapturedOutput out;
   eval(id(dynamic) + ".addDynamicField();");
   EXPECT_TRUE(out.saw("GuiInspectorDynamicGroup::addDynamicField - Dynamic Field already exists with name "
                       "(NewDynamicField)"));
   EXPECT_EQ(dynamic->getFields().size(), 1u);

   // Renamed by typing into the name editor: the value moves. (Names of
   // this test only: a name interned earlier keeps its first spelling.)
   GuiInspectorDynamicField* field = dynamic->findDynamicField("newdynamicfield");
   ASSERT_TRUE(field);
   EXPECT_STREQ(field->getRenameEdit()->getName(),
                ("IE_GuiTextEditCtrl_" + id(p) + "_NewDynamicField_Rename").c_str());
   frame();
   retype(field->getRenameEdit(), "InspPace");
   EXPECT_STREQ(p->getFieldText(gStringTable->intern("InspPace"), nullptr), "Default Value");
   EXPECT_STREQ(p->getFieldText(gStringTable->intern("NewDynamicField"), nullptr), "");
   EXPECT_STREQ(field->getFieldName(), "InspPace");
   EXPECT_STREQ(field->getCaption(), "InspPace");
   // An emptied name editor renames nothing.
   out.clear();
   retype(field->getRenameEdit(), "");
   EXPECT_TRUE(out.messages().empty());
   EXPECT_STREQ(field->getFieldName(), "InspPace");

   // Names that are not identifiers of at most 255 characters, and class
   // field names, are refused; another case of the same name does nothing.
   const std::vector<std::string> refused = {"two words", "if", "9lives", "a;quit()", std::string(256, 'q'),
                                             "count", ""};
   for (const std::string& name : refused)
   {
      out.clear();
      field->renameField(name.c_str());
      EXPECT_TRUE(out.saw("GuiInspectorDynamicField::renameField - Invalid field name specified!")) << name;
      EXPECT_STREQ(field->getFieldName(), "InspPace") << name;
   }
   EXPECT_EQ(p->mCount, 3);
   out.clear();
   field->renameField("INSPPACE");
   EXPECT_TRUE(out.messages().empty());
   const std::string longest(255, 'q');
   field->renameField(longest.c_str());
   EXPECT_EQ(std::string(field->getFieldName()), longest);
   field->renameField("InspPace");

   // The value editor applies through the row (escapes resolved), also
   // after the rename.
   retype(field->getEditControl(), "fast");
   EXPECT_STREQ(p->getFieldText(gStringTable->intern("InspPace"), nullptr), "fast");
   eval(id(field) + ".apply(\"a\\\\tb\");");
   EXPECT_STREQ(p->getFieldText(gStringTable->intern("InspPace"), nullptr), "a\tb");
   EXPECT_EQ(p->getDynamicFieldCount(), 1u);

   // A second field, then the first deleted with its button: the rows are
   // built again from the fields that are left.
   eval("InspProbeE.inspHue = \"red\";");
   inspector->inspect(p);
   ASSERT_EQ(dynamic->getFields().size(), 2u);
   field = dynamic->findDynamicField("InspPace");
   ASSERT_TRUE(field);
   frame();
   clickCentre(field->getDeleteButton());
   EXPECT_STREQ(p->getFieldText(gStringTable->intern("InspPace"), nullptr), "");
   ASSERT_EQ(dynamic->getFields().size(), 1u);
   EXPECT_EQ(lower(dynamic->getFields()[0]->getFieldName()), "insphue");

   // An empty value removes the field; the row reads it as empty until the
   // rows are built again.
   GuiInspectorField* colour = dynamic->getFields()[0];
   eval(id(colour) + ".apply(\"\");");
   EXPECT_EQ(p->getDynamicFieldCount(), 0u);
   EXPECT_STREQ(colour->getData(), "");
   frame();
   inspector->inspect(p);
   EXPECT_TRUE(dynamic->getFields().empty());
   EXPECT_EQ(dynamic->getHeight(), 78);
}

// The engine's own trash-can image is optional: a game without it gets
// rows whose delete button shows its "X", and no word of the missing image
// at each rebuild.
TEST_F(InspectorTest, RebuildsSayNothingOfTheEnginesMissingImages)
{
   InspectorProbe* p = probe("InspProbeQuiet");
   eval(id(p) + ".quietOne = 1; " + id(p) + ".quietTwo = 2;");
   contest::CapturedOutput out;
   inspector->inspect(p);
   frame();
   inspector->inspect(p);
   frame();
   for (const contest::Message& m : out.messages())
      EXPECT_EQ(m.text.find("Could not locate texture"), std::string::npos) << m.text;
}

TEST_F(InspectorTest, NoCanvasInvalidObjectsAndRowsThatFail)
{
   // Off the canvas, inspect does nothing at all.
   GuiInspector* loose = dynamic_cast<GuiInspector*>(Sim::findObject(eval("return new GuiInspector();").c_str()));
   ASSERT_TRUE(loose);
   InspectorProbe* p = probe("InspProbeF");
   loose->inspect(p);
   EXPECT_FALSE(loose->getInspectObject());
   EXPECT_TRUE(loose->getGroups().empty());

   // An argument that names no object clears the groups and keeps the target.
   inspector->inspect(p);
   contest::CapturedOutput out;
   eval(id(inspector) + ".inspect(987654);");
   EXPECT_TRUE(out.saw("inspect::inspect(): invalid object: 987654"));
   EXPECT_TRUE(inspector->getGroups().empty());
   EXPECT_EQ(inspector->getInspectObject(), p);
   out.clear();
   eval(id(inspector) + ".inspect(NoSuchInspObject);");
   EXPECT_TRUE(out.messages().empty());

   // A type whose editor class cannot build its editor: those rows are left
   // out. A class that is no row: a plain row serves the type.
   ConsoleBaseType* colourF = ConsoleBaseType::typeById(TypeColorF);
   ConsoleBaseType* colourI = ConsoleBaseType::typeById(TypeColorI);
   colourF->setInspectorClassName("InspectorBrokenRow");
   colourI->setInspectorClassName("GuiTextCtrl");
   InspectorProbe* q = probe("InspProbeG");
   inspector->inspect(q);
   colourF->setInspectorClassName("GuiInspectorTypeColorF");
   colourI->setInspectorClassName("GuiInspectorTypeColorI");
   GuiInspectorGroup* look = inspector->findGroup("Look");
   ASSERT_TRUE(look);
   EXPECT_EQ(rowNames(look), (std::vector<std::string>{"mode", "lit", "tint", "sound"}));
   EXPECT_EQ(look->getStack()->size(), 4u);
   EXPECT_STREQ(look->findField("tint")->getClassName(), "GuiInspectorField");

   // setName renames the inspected object.
   eval(id(inspector) + ".setName(InspRenamedProbe);");
   EXPECT_STREQ(q->getName(), "InspRenamedProbe");
}

TEST_F(InspectorTest, ObjectsAndDialogsDeletedWhileShown)
{
   // The inspected object deleted by script: rows do nothing, the
   // inspector answers no object, drawing goes on.
   InspectorProbe* p = probe("InspProbeH");
   inspector->inspect(p);
   GuiInspectorField* count = row("General", "count");
   GuiInspectorField* dyn = nullptr;
   eval("InspProbeH.extra = 1;");
   inspector->inspect(p);
   dyn = inspector->getGroups().back()->getFields().at(0);
   eval("InspProbeH.delete();");
   EXPECT_EQ(eval("return " + id(inspector) + ".getInspectObject();"), "");
   eval(id(count) + ".apply(9);");
   eval(id(dyn) + ".apply(9);");
   eval(id(dyn) + ".renameField(other);");
   eval(id(inspector->getGroups().back()) + ".addDynamicField();");
   frame();
   EXPECT_EQ(editText(count), "3");

   // A control whose onSleep (run around every applied change) deletes the
   // dialog that holds the inspector, from the row's own apply.
   GuiControl* dialog = add<GuiControl>(RectI(0, 0, 400, 300), "", nullptr, "InspDialogI");
   GuiInspector* inner = add<GuiInspector>(RectI(0, 0, 300, 300), "", dialog);
   GuiControl* victim = add<GuiControl>(RectI(350, 250, 20, 20), "", nullptr, "InspVictimI");
   eval("function InspVictimI::onSleep(%this) { if (isObject(InspDialogI)) InspDialogI.delete(); }");
   inner->inspect(victim);
   GuiInspectorField* visible = nullptr;
   for (GuiInspectorGroup* group : inner->getGroups())
      if (GuiInspectorField* r = group->findField("Position"))
         visible = r;
   ASSERT_TRUE(visible);
   const std::string rowId = id(visible);
   eval(rowId + ".apply(\"351 251\");");
   EXPECT_FALSE(Sim::findObject("InspDialogI"));
   EXPECT_FALSE(Sim::findObject(rowId.c_str()));
   EXPECT_TRUE(victim->isAwake());
   frame();
}

// An object of thousands of dynamic fields, inspected, drawn and inspected
// again: each row is stacked once as it comes (the group's stack lays all
// its rows out a few times in all, not once per row), the rows stand one
// under the other, and the group fits them.
TEST_F(InspectorTest, ThousandsOfDynamicFieldsAreStackedOnceEach)
{
   InspectorProbe* p = probe("InspProbeMany");
   const S32 n = 2000;
   eval("for ($inspSlotI = 0; $inspSlotI < " + std::to_string(n) +
        "; $inspSlotI++) InspProbeMany.inspSlot[$inspSlotI] = \"value \" @ $inspSlotI; $inspSlotI = \"\";");
   U32 restacks = 0;
   for (int pass = 0; pass < 2; pass++)
   {
      inspector->inspect(p);
      frame();
      GuiInspectorDynamicGroup* dynamic = dynamic_cast<GuiInspectorDynamicGroup*>(inspector->getGroups().back());
      ASSERT_TRUE(dynamic);
      GuiStackControl* stack = dynamic->getStack();
      ASSERT_TRUE(stack);
      EXPECT_LE(stack->getRestacks() - restacks, 12u) << "pass " << pass;
      restacks = stack->getRestacks();
      ASSERT_EQ(S32(stack->size()), n);
      S32 top = 0;
      for (U32 i = 0; i < stack->size(); i++)
      {
         GuiControl* row = static_cast<GuiControl*>(stack->at(i));
         ASSERT_EQ(row->getPosition().y, top) << "row " << i;
         top += row->getHeight() + 1;
      }
      EXPECT_EQ(stack->getHeight(), top);
      EXPECT_EQ(dynamic->getHeight(), stack->getHeight() + 18 + 1);
   }
}

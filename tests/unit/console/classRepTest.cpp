// Class representatives: field lists, group markers, network class ids and
// creation by name and id.
#include "simTestUtil.h"

#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/simDataBlock.h"
#include "core/stringTable.h"

#include <string>
#include <vector>

namespace
{
   // Declares a small parent and child class and three datablock classes, registers them with the
   // engine's macros, and then checks what the class representatives say about them. Field
   // registration runs from the base class down, so one flat list holds inherited fields ahead of
   // a class's own. The datablock classes exist to be sorted into network ids, and the same ids
   // are then used to create an object. Each test calls contest::ensureConsole() before it asks a
   // representative for anything.
   class ObjTestRepParent : public SimObject
   {
      typedef SimObject Parent;

   public:
      S32 mA = 0;
      S32 mB = 0;
      static void registerFields()
      {
         Parent::registerFields();
         declareField("a", TypeS32, Offset(mA, ObjTestRepParent));
         declareField("b", TypeS32, Offset(mB, ObjTestRepParent));
      }
      DECLARE_CONOBJECT(ObjTestRepParent);
   };

   class ObjTestRepChild : public ObjTestRepParent
   {
      typedef ObjTestRepParent Parent;

   public:
      S32 mC = 0;
      static void registerFields()
      {
         // This call reaches SimObject through ObjTestRepParent, so the inherited entries come
         // first. The expected indexes depend on it: "b" is entry 5 and "c" is entry 7.
         Parent::registerFields();
         beginFieldGroup("Mount Points", "Where things attach.");
         declareField("c", TypeS32, Offset(mC, ObjTestRepChild));
         endFieldGroup("Mount Points");
      }
      DECLARE_CONOBJECT(ObjTestRepChild);
   };

   // Three datablock classes whose names sort differently with and without
   // letter case.
   class ObjTestZeta : public SimDataBlock
   {
      typedef SimDataBlock Parent;

   public:
      DECLARE_CONOBJECT(ObjTestZeta);
   };
   class ObjTestalpha : public SimDataBlock
   {
      typedef SimDataBlock Parent;

   public:
      DECLARE_CONOBJECT(ObjTestalpha);
   };
   class ObjTestBeta : public SimDataBlock
   {
      typedef SimDataBlock Parent;

   public:
      DECLARE_CONOBJECT(ObjTestBeta);
   };
}

IMPLEMENT_CONOBJECT(ObjTestRepParent);
IMPLEMENT_CONOBJECT(ObjTestRepChild);
IMPLEMENT_CO_DATABLOCK(ObjTestZeta);
IMPLEMENT_CO_DATABLOCK(ObjTestalpha);
IMPLEMENT_CO_DATABLOCK(ObjTestBeta);

TEST(ClassRep, FieldListsAreFlatWithParentFieldsFirst)
{
   contest::ensureConsole();
   std::vector<std::string> names;
   for (const FieldRecord& field : ObjTestRepChild::staticRep()->getFieldList())
      names.push_back(field.name);
   // The SimBase group fills entries 0 to 3, "a" and "b" are 4 and 5, and the child's group spans
   // 6 to 8. The markers are named after the group title with its space turned into an underscore,
   // while groupName keeps the title as written.
   EXPECT_EQ(names, (std::vector<std::string>{"SimBase_begingroup", "canSaveDynamicFields",
                                              "internalName", "SimBase_endgroup", "a", "b",
                                              "Mount_Points_begingroup", "c",
                                              "Mount_Points_endgroup"}));
   const AbstractClassRep::FieldList& fields = ObjTestRepChild::staticRep()->getFieldList();
   const FieldRecord& begin = fields[6];
   EXPECT_EQ(begin.type, S32(FieldRecord::StartGroupFieldType));
   EXPECT_STREQ(begin.groupName, "Mount Points");
   EXPECT_STREQ(begin.documentation, "Where things attach.");
   EXPECT_EQ(begin.elementCount, 0);
   EXPECT_EQ(fields[8].type, S32(FieldRecord::EndGroupFieldType));
   EXPECT_EQ(fields[8].documentation, nullptr);
   EXPECT_EQ(fields[7].documentation, nullptr);

   // The lookup must return the address of the list's own entry, which is why fields is held by
   // reference. It also has to match "b" when asked for "B".
   EXPECT_EQ(ObjTestRepChild::staticRep()->fieldByName(gStringTable->intern("B")), &fields[5]);
   EXPECT_EQ(ObjTestRepChild::staticRep()->fieldByName(gStringTable->intern("ObjTestNope")), nullptr);

   // The class's namespace hangs under its parent class's namespace.
   Namespace* ns = ObjTestRepChild::staticRep()->getNameSpace();
   ASSERT_NE(ns, nullptr);
   EXPECT_EQ(ns->getClassRep(), ObjTestRepChild::staticRep());
   ASSERT_NE(ns->getParent(), nullptr);
   EXPECT_STREQ(ns->getParent()->getName(), "ObjTestRepParent");
}

TEST(ClassRep, NetworkClassIdsFollowCaseSensitiveNameOrder)
{
   contest::ensureConsole();
   // Byte order puts capitals before small letters: 'B' is 66, 'Z' is 90 and 'a' is 97. Ignoring
   // case, ObjTestalpha would come first instead of last.
   S32 beta = ObjTestBeta::staticRep()->getClassId(0);
   S32 zeta = ObjTestZeta::staticRep()->getClassId(0);
   S32 alpha = ObjTestalpha::staticRep()->getClassId(0);
   EXPECT_LT(beta, zeta);
   EXPECT_LT(zeta, alpha);
   // A class without an id in the group asked for reports -1. That holds for a datablock in group
   // 1 and for a class registered without the datablock macro.
   EXPECT_EQ(ObjTestBeta::staticRep()->getClassId(1), -1);
   EXPECT_EQ(ObjTestRepChild::staticRep()->getClassId(0), -1);

   U32 count = AbstractClassRep::getNetClassCount(0, AbstractClassRep::NetClassTypeDataBlock);
   U32 bits = AbstractClassRep::getNetClassBitSize(0, AbstractClassRep::NetClassTypeDataBlock);
   EXPECT_GE(count, 4u);
   // Together these two lines pin bits to the smallest width that can hold count + 1 values. With
   // a count of 4, five values need 3 bits: 8 is enough and 4 is not.
   EXPECT_GE((1u << bits), count + 1);
   EXPECT_LT((1u << (bits - 1)), count + 1);
   EXPECT_EQ(AbstractClassRep::getNetClassCount(3, AbstractClassRep::NetClassTypeDataBlock), 0u);

   ConsoleObject* made =
      AbstractClassRep::instantiateById(0, AbstractClassRep::NetClassTypeDataBlock, U32(beta));
   ASSERT_NE(made, nullptr);
   EXPECT_STREQ(made->getClassName(), "ObjTestBeta");
   delete made;
   // Ids start at 0, so count itself is the first one out of range.
   EXPECT_EQ(AbstractClassRep::instantiateById(0, AbstractClassRep::NetClassTypeDataBlock, count),
             nullptr);
   EXPECT_EQ(AbstractClassRep::instantiateById(7, 0, 0), nullptr);
}

TEST(ClassRep, InstantiateByNameIsCaseSensitive)
{
   contest::ensureConsole();
   EXPECT_EQ(AbstractClassRep::instantiate("simobject"), nullptr);
   EXPECT_EQ(AbstractClassRep::instantiate(nullptr), nullptr);
   ConsoleObject* made = AbstractClassRep::instantiate("SimObject");
   ASSERT_NE(made, nullptr);
   SimObject* object = dynamic_cast<SimObject*>(made);
   ASSERT_NE(object, nullptr);
   // Creating by name only constructs the object: it has no id until it is added to the
   // simulation.
   EXPECT_EQ(object->getId(), 0u);
   EXPECT_FALSE(object->isProperlyAdded());
   object->deleteSelf();
}

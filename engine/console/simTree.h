// Object trees: groups inside groups (SimGroup, and so every GUI control
// and script group; the 2D scene's object groups). Their walks (deletion,
// drawing, waking, focus, saving) go one call a level, and a tree is saved
// as nested object blocks that the interpreter reads back with one value of
// its value stack a level. So no tree grows deeper than MaxDepth levels:
// joining one group to another is refused when it would close a loop or
// make the tree deeper than that. Every tree that can be built can be
// walked, saved and read back; games nest a few dozen levels at most.
//
// Sets hold without owning and may hold each other in any pattern: their
// walks keep no call a level, and the writer refuses an object whose
// blocks would nest deeper than MaxWrittenDepth.
//
// The check costs the levels above the new parent (at most MaxDepth) and
// the groups of the joining subtree: building a chain a level at a time,
// from either end, is linear.
#pragma once

#include "platform/types.h"

#include <utility>
#include <vector>

namespace SimTree
{
   enum : U32
   {
      // Levels of groups in one tree.
      MaxDepth = 500,
      // Levels of object blocks in a written object: a tree's groups and
      // the objects of its deepest groups.
      MaxWrittenDepth = MaxDepth + 1,
   };

   enum class Join
   {
      Fits,
      Loop,      // the child is the parent or one of its ancestors
      TooDeep,   // the tree would be deeper than MaxDepth
   };

   // Whether child (with everything below it) may become a child of parent.
   // parentOf(node) gives a node's parent (null at a root); eachChild(node,
   // visit) calls visit(child) for each child of a node that may have
   // children of its own (leaves may be left out).
   template <class Node, class ParentOf, class EachChild>
   Join checkJoin(Node* parent, Node* child, ParentOf parentOf, EachChild eachChild)
   {
      U32 above = 0;
      for (Node* walk = parent; walk; walk = parentOf(walk))
      {
         if (walk == child)
            return Join::Loop;
         if (++above >= MaxDepth)
            return Join::TooDeep;
      }
      const U32 room = MaxDepth - above;
      std::vector<std::pair<Node*, U32>> pending{{child, 1}};
      while (!pending.empty())
      {
         Node* const node = pending.back().first;
         const U32 level = pending.back().second;
         pending.pop_back();
         if (level > room)
            return Join::TooDeep;
         eachChild(node, [&pending, level](Node* below) { pending.push_back({below, level + 1}); });
      }
      return Join::Fits;
   }
}

// Vector: the engine's growable array. Storage grows in blocks of 16 elements
// (by half its size at least once it holds LargeVectorBytes) and is moved by reallocation, so elements must survive being moved as bytes;
// the array runs no constructors or destructors of its elements.
#pragma once

#include "platform/platformMemory.h"
#include "platform/types.h"

#include <cstring>

// Storage from this size up grows geometrically.
const std::size_t LargeVectorBytes = 64 * 1024;

// Every change of a vector's storage goes through here. Returns true.
bool resizeVectorStorage(U32& capacity, U32& count, void*& elements, U32 newCount, U32 elementSize);

template <class T>
class Vector
{
public:
   typedef T value_type;
   typedef T* iterator;
   typedef const T* const_iterator;

   Vector() = default;
   explicit Vector(U32 initialCapacity)
   {
      if (initialCapacity > 0)
         reserve(initialCapacity);
   }
   Vector(const Vector& other) { *this = other; }
   Vector(Vector&& other) noexcept
      : mCount(other.mCount), mCapacity(other.mCapacity), mElements(other.mElements)
   {
      other.mCount = other.mCapacity = 0;
      other.mElements = nullptr;
   }
   ~Vector()
   {
      if (mElements)
         memFree(mElements);
   }

   Vector& operator=(const Vector& other)
   {
      if (this == &other)
         return *this;
      setSize(other.mCount);
      if (mCount)
         std::memcpy(static_cast<void*>(mElements), other.mElements, sizeof(T) * mCount);
      return *this;
   }
   Vector& operator=(Vector&& other) noexcept
   {
      if (this != &other)
      {
         if (mElements)
            memFree(mElements);
         mCount = other.mCount;
         mCapacity = other.mCapacity;
         mElements = other.mElements;
         other.mCount = other.mCapacity = 0;
         other.mElements = nullptr;
      }
      return *this;
   }

   U32 size() const { return mCount; }
   U32 capacity() const { return mCapacity; }
   bool empty() const { return mCount == 0; }
   T* address() const { return mElements; }

   iterator begin() { return mElements; }
   iterator end() { return mElements + mCount; }
   const_iterator begin() const { return mElements; }
   const_iterator end() const { return mElements + mCount; }

   T& first() { return mElements[0]; }
   const T& first() const { return mElements[0]; }
   T& last() { return mElements[mCount - 1]; }
   const T& last() const { return mElements[mCount - 1]; }
   T& operator[](U32 index) { return mElements[index]; }
   const T& operator[](U32 index) const { return mElements[index]; }

   void push_back(const T& value)
   {
      // Copy first: value may live in our own storage.
      T copy = value;
      increment(1);
      std::memcpy(static_cast<void*>(&mElements[mCount - 1]), &copy, sizeof(T));
   }
   void push_front(const T& value)
   {
      T copy = value;
      increment(1);
      if (mCount > 1)
         std::memmove(static_cast<void*>(&mElements[1]), &mElements[0], sizeof(T) * (mCount - 1));
      std::memcpy(static_cast<void*>(&mElements[0]), &copy, sizeof(T));
   }
   // Opens a slot at index; the caller fills it.
   void insert(U32 index)
   {
      increment(1);
      if (index + 1 < mCount)
         std::memmove(static_cast<void*>(&mElements[index + 1]), &mElements[index],
                      sizeof(T) * (mCount - 1 - index));
   }
   void insert(U32 index, const T& value)
   {
      T copy = value;
      insert(index);
      std::memcpy(static_cast<void*>(&mElements[index]), &copy, sizeof(T));
   }
   void push_back_unique(const T& value)
   {
      for (U32 i = 0; i < mCount; i++)
         if (mElements[i] == value)
            return;
      push_back(value);
   }
   // Adds n uninitialised elements at the end.
   void increment(U32 n = 1)
   {
      U32 newCount = mCount + n;
      if (newCount > mCapacity)
         grow(newCount);
      else
         mCount = newCount;
   }
   void decrement(U32 n = 1) { mCount = n > mCount ? 0 : mCount - n; }
   void clear() { mCount = 0; }

   void erase(U32 index)
   {
      if (index >= mCount)
         return;
      if (index + 1 < mCount)
         std::memmove(static_cast<void*>(&mElements[index]), &mElements[index + 1],
                      sizeof(T) * (mCount - 1 - index));
      decrement(1);
   }
   void erase(T* element) { erase(U32(element - mElements)); }
   // Removes the element by moving the last one into its slot.
   void erase_fast(U32 index)
   {
      if (index >= mCount)
         return;
      if (index + 1 < mCount)
         std::memcpy(static_cast<void*>(&mElements[index]), &mElements[mCount - 1], sizeof(T));
      decrement(1);
   }

   // Storage becomes exactly the smallest multiple of 16 not below n (freed
   // for 0), count becomes n. This also shrinks.
   void setSize(U32 n)
   {
      void* storage = mElements;
      resizeVectorStorage(mCapacity, mCount, storage, n, sizeof(T));
      mElements = static_cast<T*>(storage);
   }
   void setSizeNoShrink(U32 n)
   {
      if (n > mCapacity)
         setSize(n);
      else
         mCount = n;
   }
   void reserve(U32 n)
   {
      if (n <= mCapacity)
         return;
      U32 keep = mCount;
      setSize(n);
      mCount = keep;
   }
   void compact()
   {
      U32 keep = mCount;
      setSize(mCount);
      mCount = keep;
   }

   S32 indexOf(const T& value) const
   {
      for (U32 i = 0; i < mCount; i++)
         if (mElements[i] == value)
            return S32(i);
      return -1;
   }
   bool contains(const T& value) const { return indexOf(value) >= 0; }

private:
   void grow(U32 newCount)
   {
      // Enough 16-element blocks for newCount; a large vector grows by half
      // its size at least, so filling one copies each element a few times
      // rather than once per block.
      U32 target = newCount;
      if (std::size_t(mCapacity) * sizeof(T) >= LargeVectorBytes)
      {
         U32 geometric = mCapacity + mCapacity / 2;
         if (geometric > target)
            target = geometric;
      }
      setSize(target);
      mCount = newCount;
   }

   U32 mCount = 0;
   U32 mCapacity = 0;
   T* mElements = nullptr;
};

/*
 * Keeps account, per remote host, of what its connections cost, and refuses or bars a host that
 * goes past its allowance. Each cost is a credit that refills with time up to a burst. Openings
 * are charged to the host at a door, while the other costs are charged to a slot, which a
 * connection holds through a Share and a non-zero serial. Releasing a share frees the slot but
 * keeps its spending, so the next connection given that slot inherits it. The host table and the
 * table of held serials must change together: a held serial's host has to stay in the table.
 */
#include "console/hostLedger.h"

#include "platform/platform.h"
#include "platform/platformString.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
   // One refilling credit. It is brought up to date when it is charged, not by a timer, so the
   // stored credit is that of the moment in time.
   struct CostState
   {
      F64 credit = 0.0;
      U32 time = 0;           // frame clock of the credit
      // Worked out at charge time, because the code that later looks for hosts to forget has no
      // allowance at hand to compute it from.
      U32 wholeAt = 0;        // when the credit is back to the whole burst
      U32 barredUntil = 0;
      bool barred = false;
      // While false the cost counts as whole, although credit is still 0; the first refill grants
      // the full burst.
      bool used = false;
   };

   // One share of a host at a door: held by a connection (serial not 0) or
   // free, with what it spent.
   struct Slot
   {
      CostState costs[HostLedger::CostCount];
      U32 serial = 0;
   };

   struct HostEntry
   {
      // Slots are appended and not removed singly, so an index stays good as long as the entry
      // does. A pointer to a slot does not survive a later append at the same door.
      std::vector<Slot> doors[HostLedger::DoorCount];
      // The connections the host opened at each door: the host's, not a
      // share's (a connection costs its opening before it is a player).
      CostState opens[HostLedger::DoorCount];
      // Slots held over all doors together. While it is not 0, makeRoom leaves the host in the
      // table.
      U32 held = 0;
   };

   struct DoorRule
   {
      const char* name;
      const char* opensReason;
      bool events;   // its connections send events (and their bytes)
   };

   // Indexed by Door, so the rows must stay in the order of that enumeration.
   const DoorRule kDoors[HostLedger::DoorCount] = {
      {"game port", "Too many connection attempts from this address", true},
      {"telnet console", "Too many telnet connections; try again later.", false},
      {"debugger", "Too many telnet connections; try again later.", false},
      {"script listener", "Too many connections from this address lately", false},
   };

   struct CostRule
   {
      // A cost that bars needs a text here: barReason returns it, and a null there means that
      // nothing is barred.
      const char* reason;   // null: the door's reason
      bool bars;
   };

   // Indexed by Cost, in the order of that enumeration. A cost with bars set shuts the whole slot
   // when its credit is overrun; the others just refuse the single charge.
   const CostRule kRules[HostLedger::CostCount] = {
      {nullptr, false},
      {"Too many events sent", true},
      {"Too many events sent", true},
      {"Too many console lines caused", true},
   };

   const char* const kNoRoomReason = "Too many connections from this address";

   // Kind, network address and (IPX) node: what makes a host.
   struct HostKey
   {
      U64 net;
      U64 node;
      bool operator==(const HostKey& other) const { return net == other.net && node == other.node; }
   };

   struct HostKeyHash
   {
      size_t operator()(const HostKey& key) const { return size_t(key.net * 0x9E3779B97F4A7C15ull ^ key.node); }
   };

   HostKey keyOf(const TransportAddress& host)
   {
      HostKey key;
      key.net = U64(host.kind) << 32 | U64(host.net[0]) << 24 | U64(host.net[1]) << 16 | U64(host.net[2]) << 8 |
                U64(host.net[3]);
      key.node = 0;
      if (host.kind == TransportAddress::KindIPX)
         for (U32 i = 0; i < 6; i++)
            key.node = key.node << 8 | host.node[i];
      return key;
   }

   typedef std::unordered_map<HostKey, HostEntry, HostKeyHash> HostTable;

   // Where a held share is.
   struct Where
   {
      HostKey key;
      HostLedger::Door door;
      U32 index;
   };

   struct Ledger
   {
      HostTable hosts;
      // Refers to a slot by key and index instead of by pointer, since the slot vectors may move
      // when they grow.
      std::unordered_map<U32, Where> held;   // by serial
      U32 lastSerial = 0;
   };

   Ledger& ledger()
   {
      // Built at first use and not destroyed, so it can still be used while static objects are
      // torn down at exit.
      static auto* theLedger = new Ledger;
      return *theLedger;
   }

   // Signed distance between two frame clock readings.
   S32 since(U32 now, U32 then)
   {
      // The unsigned difference read as signed survives the clock's wrap: now 5 and then
      // 0xFFFFFFFB give 10. Comparing the readings directly would fail there.
      return S32(now - then);
   }

   bool costWhole(const CostState& cost, U32 now)
   {
      return !cost.used || (since(now, cost.wholeAt) >= 0 && !(cost.barred && since(now, cost.barredUntil) < 0));
   }

   // True when forgetting the host would lose nothing: no slot is held, and each cost, of its
   // openings and of its slots, is back to a full burst with no bar running.
   bool isWhole(const HostEntry& entry, U32 now)
   {
      if (entry.held)
         return false;
      for (const CostState& cost : entry.opens)
         if (!costWhole(cost, now))
            return false;
      for (const std::vector<Slot>& slots : entry.doors)
         for (const Slot& slot : slots)
            for (const CostState& cost : slot.costs)
               if (!costWhole(cost, now))
                  return false;
      return true;
   }

   // How far from whole an entry is: the latest time one of its costs is.
   S32 distanceFromWhole(const HostEntry& entry, U32 now)
   {
      S32 farthest = 0;
      auto reach = [&](const CostState& cost) {
         // Unused costs are skipped because their wholeAt of 0 is no real clock reading. Times
         // already past give negative distances, which leave the result at 0.
         if (cost.used && since(cost.wholeAt, now) > farthest)
            farthest = since(cost.wholeAt, now);
      };
      for (const CostState& cost : entry.opens)
         reach(cost);
      for (const std::vector<Slot>& slots : entry.doors)
         for (const Slot& slot : slots)
            for (const CostState& cost : slot.costs)
               reach(cost);
      return farthest;
   }

   // How far from whole a share is: the latest time one of its costs is.
   S32 shareDistance(const Slot& slot, U32 now)
   {
      S32 farthest = 0;
      for (const CostState& cost : slot.costs)
         if (cost.used && since(cost.wholeAt, now) > farthest)
            farthest = since(cost.wholeAt, now);
      return farthest;
   }

   // Makes room for one more host: the hosts that are as good as new go;
   // when none is, the one nearest to it that holds no share. Hosts holding
   // shares stay (each holds connections, which cost far more than this).
   void makeRoom(HostTable& hosts, U32 now)
   {
      for (auto i = hosts.begin(); i != hosts.end();)
      {
         if (isWhole(i->second, now))
            i = hosts.erase(i);
         else
            ++i;
      }
      // Hosts that were whole are gone by now. If that made room, no host with spending left on
      // record has to be forgotten.
      if (hosts.size() < HostLedger::TrackedHosts)
         return;
      auto nearest = hosts.end();
      S32 nearestDistance = 0;
      for (auto i = hosts.begin(); i != hosts.end(); ++i)
      {
         if (i->second.held)
            continue;
         S32 distance = distanceFromWhole(i->second, now);
         if (nearest == hosts.end() || distance < nearestDistance)
         {
            nearest = i;
            nearestDistance = distance;
         }
      }
      // When every host holds a share there is nothing to drop, and the table then grows past
      // TrackedHosts.
      if (nearest != hosts.end())
         hosts.erase(nearest);
   }

   HostEntry& entryOf(const HostKey& key, U32 now)
   {
      HostTable& hosts = ledger().hosts;
      auto found = hosts.find(key);
      if (found != hosts.end())
         return found->second;
      // Room has to be made before the new entry goes in: a fresh entry is itself whole and would
      // be swept out. The sweep can also erase other hosts without shares, so a reference to such
      // an entry must not be kept across this call.
      if (hosts.size() >= HostLedger::TrackedHosts)
         makeRoom(hosts, now);
      return hosts.emplace(key, HostEntry()).first->second;
   }

   // The most credit a cost can hold: 10 per second with a burst of 5 seconds gives 50. A negative
   // product counts as 0.
   F64 capacityOf(const HostLedger::Allowance& allowance)
   {
      F64 capacity = allowance.perSecond * allowance.burstSeconds;
      return capacity > 0.0 ? capacity : 0.0;
   }

   // The credit of a cost as it stands now (a state not used yet is whole).
   void refill(CostState& state, const HostLedger::Allowance& allowance, U32 now)
   {
      F64 capacity = capacityOf(allowance);
      if (!state.used)
      {
         state.used = true;
         state.credit = capacity;
      }
      else if (since(now, state.time) > 0)
         state.credit += F64(since(now, state.time)) / 1000.0 * allowance.perSecond;
      // Also trims credit saved under a larger allowance, since the allowance is passed in anew at
      // each call.
      if (state.credit > capacity)
         state.credit = capacity;
      // Set even when the clock did not move forward, so that the same stretch of time is not
      // credited twice.
      state.time = now;
   }

   // When the credit will be full again: at 10 per second with 30 missing, 3001 ms from now. With
   // nothing missing, or a rate that refills nothing, the answer is now.
   U32 timeToWhole(const CostState& state, const HostLedger::Allowance& allowance, U32 now)
   {
      F64 missing = capacityOf(allowance) - state.credit;
      if (missing <= 0.0 || allowance.perSecond <= 0.0)
         return now;
      F64 ms = missing / allowance.perSecond * 1000.0;
      // An hour at most, which also keeps the conversion to U32 within range.
      if (ms > 3600000.0)
         ms = 3600000.0;
      // The extra millisecond makes up for the fraction cut off by the conversion.
      return now + U32(ms) + 1;
   }

   // Ends the bars that are over; true while one still holds.
   bool settleBars(Slot& slot, U32 now)
   {
      bool barred = false;
      for (CostState& cost : slot.costs)
      {
         if (cost.barred && since(now, cost.barredUntil) >= 0)
            cost.barred = false;
         barred = barred || cost.barred;
      }
      return barred;
   }

   // Compares the times itself, so it needs no settleBars first and works on a slot it may not
   // change. With several bars running, the cost that comes first in the enumeration gives the
   // reason.
   const char* barReason(const Slot& slot, U32 now)
   {
      for (U32 i = 0; i < HostLedger::CostCount; i++)
      {
         const CostState& state = slot.costs[i];
         if (state.barred && since(now, state.barredUntil) < 0)
            return kRules[i].reason;
      }
      return nullptr;
   }

   // Takes amount from a slot's credit of a cost; past it, a cost that
   // bars bars the slot.
   bool chargeSlot(Slot& slot, HostLedger::Cost cost, const HostLedger::Allowance& allowance, F64 amount, U32 now)
   {
      // A bar from one cost blocks charges of all costs on the slot, hence the check over the
      // whole slot and not just this cost.
      bool barred = settleBars(slot, now);
      CostState& state = slot.costs[cost];
      refill(state, allowance, now);
      bool granted = !barred && state.credit >= amount;
      if (granted)
         state.credit -= amount;
      else if (!barred && kRules[cost].bars)
      {
         // The credit left is not taken. With a capacity of 50 and 20 left at 10 per second, a
         // charge of 25 is refused and the bar lasts 3001 ms, until the burst is full. Further
         // charges during a bar are refused without lengthening it.
         state.barred = true;
         state.barredUntil = timeToWhole(state, allowance, now);
      }
      // Recomputed for refused charges too, since the refill above has changed the credit and its
      // time.
      state.wholeAt = timeToWhole(state, allowance, now);
      return granted;
   }

   // Takes one opening from a host's credit at a door (openings never bar).
   bool chargeOpening(CostState& state, const HostLedger::Allowance& allowance, U32 now)
   {
      refill(state, allowance, now);
      bool granted = state.credit >= 1.0;
      // A refused opening takes nothing, so repeated attempts do not push the next granted one
      // further away.
      if (granted)
         state.credit -= 1.0;
      state.wholeAt = timeToWhole(state, allowance, now);
      return granted;
   }

   // Empties the credit first, so the bar lasts for the whole refill: with 10 per second and a
   // burst of 5 seconds, 5001 ms.
   void barSlot(Slot& slot, HostLedger::Cost cost, const HostLedger::Allowance& allowance, U32 now)
   {
      CostState& state = slot.costs[cost];
      refill(state, allowance, now);
      state.credit = 0.0;
      state.barred = true;
      state.barredUntil = timeToWhole(state, allowance, now);
      state.wholeAt = state.barredUntil;
   }

   bool validCost(HostLedger::Cost cost)
   {
      return cost >= 0 && cost < HostLedger::CostCount;
   }

   bool validDoor(HostLedger::Door door)
   {
      return door >= 0 && door < HostLedger::DoorCount;
   }

   U32 newSerial()
   {
      Ledger& l = ledger();
      // Skips 0, which marks a free slot. After the counter has wrapped, the loop below also
      // passes over serials still held by long-lived shares.
      if (++l.lastSerial == 0)
         ++l.lastSerial;
      while (l.held.count(l.lastSerial))
         if (++l.lastSerial == 0)
            ++l.lastSerial;
      return l.lastSerial;
   }

   // Marks a slot held by serial.
   void hold(HostEntry& entry, const HostKey& key, HostLedger::Door door, U32 index, U32 serial)
   {
      entry.doors[door][index].serial = serial;
      entry.held++;
      ledger().held[serial] = Where{key, door, index};
   }
}

namespace HostLedger
{
   // The slot a held share stands for. After the ledger was cleared the
   // share is entered anew (a fresh slot).
   static Slot* slotOf(const TransportAddress& host, Door door, U32& index, U32 serial, U32 now)
   {
      if (!serial)
         return nullptr;
      Ledger& l = ledger();
      auto where = l.held.find(serial);
      if (where != l.held.end())
      {
         // The entry exists already, because hosts with held shares are not erased singly and
         // clear empties both tables.
         HostEntry& entry = l.hosts[where->second.key];
         return &entry.doors[where->second.door][where->second.index];
      }
      HostKey key = keyOf(host);
      HostEntry& entry = entryOf(key, now);
      std::vector<Slot>& slots = entry.doors[door];
      // After a clear the old index may lie past the end or belong to another share that came back
      // first. The share then gets a new slot at the end, its index is updated through the
      // reference, and its serial stays the same.
      if (index >= slots.size() || slots[index].serial)
      {
         index = U32(slots.size());
         slots.emplace_back();
      }
      hold(entry, key, door, index, serial);
      return &slots[index];
   }

   // Returns null when the opening is granted, otherwise the text for the refusal. It charges the
   // host alone and takes no share; that is left to Share::take.
   const char* open(const TransportAddress& host, Door door, const Allowance& opens)
   {
      if (!validDoor(door))
         return kNoRoomReason;
      U32 now = Platform::getFrameClockMs();
      if (!chargeOpening(entryOf(keyOf(host), now).opens[door], opens, now))
         return kDoors[door].opensReason;
      return nullptr;
   }

   const char* Share::take(const TransportAddress& host, Door door)
   {
      // The old share goes first, even if the new one is then refused. Its slot is free again for
      // the search below.
      release();
      if (!validDoor(door))
         return kNoRoomReason;
      U32 now = Platform::getFrameClockMs();
      HostKey key = keyOf(host);
      HostEntry& entry = entryOf(key, now);
      std::vector<Slot>& slots = entry.doors[door];

      // The free share nearest to as good as new; a barred one only when
      // every free one is.
      S32 best = -1;
      bool bestBarred = false;
      S32 bestDistance = 0;
      for (U32 i = 0; i < slots.size(); i++)
      {
         Slot& slot = slots[i];
         if (slot.serial)
            continue;
         bool barred = settleBars(slot, now);
         S32 distance = shareDistance(slot, now);
         // An unbarred slot beats a barred one whatever their distances; between equals the
         // smaller distance wins, so of two unbarred slots 4000 ms and 500 ms from whole the
         // second is taken.
         if (best < 0 || (bestBarred && !barred) || (barred == bestBarred && distance < bestDistance))
         {
            best = S32(i);
            bestBarred = barred;
            bestDistance = distance;
         }
      }
      // No fresh slot is added here even below the limit, since otherwise a host could leave a bar
      // behind by connecting again.
      if (best >= 0 && bestBarred)
         return barReason(slots[U32(best)], now);
      if (best < 0 && slots.size() >= MaxSharesPerDoor)
         return kNoRoomReason;
      // A new slot is added when no free one exists, so earlier spending is taken up again before
      // a host gets another full burst.
      if (best < 0)
      {
         best = S32(slots.size());
         slots.emplace_back();
      }
      mHost = host;
      mDoor = door;
      mIndex = U32(best);
      mSerial = newSerial();
      hold(entry, key, door, mIndex, mSerial);
      return nullptr;
   }

   // Moves the other share here unless its slot is barred; on a refusal both shares stay as they
   // were held.
   const char* Share::takeOver(Share& other)
   {
      if (&other == this)
         return nullptr;
      if (!other.held())
         return kNoRoomReason;
      U32 now = Platform::getFrameClockMs();
      // May enter the share anew after a clear and change other.mIndex, so it has to come before
      // moveFrom copies the index.
      Slot* slot = slotOf(other.mHost, other.mDoor, other.mIndex, other.mSerial, now);
      if (const char* barred = barReason(*slot, now))
         return barred;
      moveFrom(other);
      return nullptr;
   }

   void Share::moveFrom(Share& other)
   {
      if (&other == this)
         return;
      release();
      mHost = other.mHost;
      mDoor = other.mDoor;
      mIndex = other.mIndex;
      mSerial = other.mSerial;
      // Clearing the serial hands over ownership without touching the ledger, which knows the
      // holder by serial alone. If it stayed set, releasing the other share would free the slot
      // under this one.
      other.mSerial = 0;
   }

   void Share::release()
   {
      if (!mSerial)
         return;
      Ledger& l = ledger();
      auto where = l.held.find(mSerial);
      if (where != l.held.end())
      {
         auto host = l.hosts.find(where->second.key);
         if (host != l.hosts.end())
         {
            // The costs stay in the slot, to be met by the next connection that takes it.
            host->second.doors[where->second.door][where->second.index].serial = 0;
            host->second.held--;
         }
         l.held.erase(where);
      }
      // Reached also when the ledger no longer knows the serial, as after a clear; the share is
      // then simply empty.
      mSerial = 0;
   }

   // True means go ahead. An empty share, an unknown cost and Opens pass uncharged, as openings
   // are counted per host by open.
   bool Share::charge(Cost cost, const Allowance& allowance, F64 amount)
   {
      if (!validCost(cost) || cost == Opens || !mSerial)
         return true;
      U32 now = Platform::getFrameClockMs();
      Slot* slot = slotOf(mHost, mDoor, mIndex, mSerial, now);
      return chargeSlot(*slot, cost, allowance, amount, now);
   }

   // Unlike charge, this does not enter a share anew after a clear; a share the ledger does not
   // know has no bar.
   const char* Share::barredReason() const
   {
      if (!mSerial)
         return nullptr;
      Ledger& l = ledger();
      auto where = l.held.find(mSerial);
      if (where == l.held.end())
         return nullptr;
      const HostEntry& entry = l.hosts[where->second.key];
      return barReason(entry.doors[where->second.door][where->second.index], Platform::getFrameClockMs());
   }

   F64 Share::spent(Cost cost, const Allowance& allowance) const
   {
      if (!validCost(cost) || !mSerial)
         return 0.0;
      Ledger& l = ledger();
      auto where = l.held.find(mSerial);
      if (where == l.held.end())
         return 0.0;
      // A copy, so that the refill for this query leaves the ledger as it is.
      CostState state = l.hosts[where->second.key].doors[where->second.door][where->second.index].costs[cost];
      if (!state.used)
         return 0.0;
      refill(state, allowance, Platform::getFrameClockMs());
      F64 used = capacityOf(allowance) - state.credit;
      return used > 0.0 ? used : 0.0;
   }

   // Charges by serial alone. Without the host's address a share cannot be entered anew after a
   // clear, so an unknown serial passes uncharged.
   bool chargeShare(U32 serial, Cost cost, const Allowance& allowance, F64 amount)
   {
      Ledger& l = ledger();
      auto where = l.held.find(serial);
      if (!serial || where == l.held.end() || !validCost(cost) || cost == Opens)
         return true;
      U32 now = Platform::getFrameClockMs();
      return chargeSlot(l.hosts[where->second.key].doors[where->second.door][where->second.index], cost, allowance,
                        amount, now);
   }

   // True only when this call set the bar. A slot already barred, for whatever cost, is left
   // alone, so repeated calls do not lengthen the bar.
   bool barShare(U32 serial, Cost cost, const Allowance& allowance)
   {
      Ledger& l = ledger();
      auto where = l.held.find(serial);
      if (!serial || where == l.held.end() || !validCost(cost) || !kRules[cost].bars)
         return false;
      U32 now = Platform::getFrameClockMs();
      Slot& slot = l.hosts[where->second.key].doors[where->second.door][where->second.index];
      if (settleBars(slot, now))
         return false;
      barSlot(slot, cost, allowance, now);
      return true;
   }

   F64 spent(const TransportAddress& host, Door door, Cost cost, const Allowance& allowance)
   {
      if (!validCost(cost) || !validDoor(door))
         return 0.0;
      HostTable& hosts = ledger().hosts;
      auto found = hosts.find(keyOf(host));
      if (found == hosts.end())
         return 0.0;
      U32 now = Platform::getFrameClockMs();
      F64 total = 0.0;
      // Openings are kept per host and door, so there are no slots to add up.
      if (cost == Opens)
      {
         CostState state = found->second.opens[door];
         if (!state.used)
            return 0.0;
         refill(state, allowance, now);
         total = capacityOf(allowance) - state.credit;
         return total > 0.0 ? total : 0.0;
      }
      // Free slots count too: what a closed connection spent remains until it has refilled.
      for (const Slot& slot : found->second.doors[door])
      {
         CostState state = slot.costs[cost];
         if (!state.used)
            continue;
         refill(state, allowance, now);
         F64 used = capacityOf(allowance) - state.credit;
         total += used > 0.0 ? used : 0.0;
      }
      return total;
   }

   // Counts at one door, whereas the entry's own held covers all of them.
   U32 heldShares(const TransportAddress& host, Door door)
   {
      if (!validDoor(door))
         return 0;
      HostTable& hosts = ledger().hosts;
      auto found = hosts.find(keyOf(host));
      if (found == hosts.end())
         return 0;
      U32 count = 0;
      for (const Slot& slot : found->second.doors[door])
         count += slot.serial != 0;
      return count;
   }

   // Tells whether a cost applies at a door. The charging functions do not check this themselves,
   // so it is for their callers to ask.
   bool doorCharges(Door door, Cost cost)
   {
      if (!validDoor(door) || !validCost(cost))
         return false;
      return (cost != Events && cost != EventBytes) || kDoors[door].events;
   }

   // Gives an empty text, not null, for values out of range, so the result can be printed as it
   // is.
   const char* reasonFor(Cost cost, Door door)
   {
      if (!validCost(cost))
         return "";
      if (kRules[cost].reason)
         return kRules[cost].reason;
      return validDoor(door) ? kDoors[door].opensReason : "";
   }

   bool costBars(Cost cost)
   {
      return validCost(cost) && kRules[cost].bars;
   }

   const char* doorName(Door door)
   {
      return validDoor(door) ? kDoors[door].name : "";
   }

   // Compares the keys the ledger itself uses, so two addresses are the same host exactly when
   // they share an entry.
   bool sameHost(const TransportAddress& a, const TransportAddress& b)
   {
      return keyOf(a) == keyOf(b);
   }

   void formatHost(const TransportAddress& host, char* out, U32 size)
   {
      if (!out || !size)
         return;
      const U8* n = host.net;
      if (host.kind == TransportAddress::KindIPX)
      {
         const U8* d = host.node;
         strFormat(out, size, "IPX:%.2X%.2X%.2X%.2X:%.2X%.2X%.2X%.2X%.2X%.2X", n[0], n[1], n[2], n[3], d[0], d[1],
                   d[2], d[3], d[4], d[5]);
      }
      else
         strFormat(out, size, "IP:%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
   }

   // Includes hosts that are whole again, since they are swept out only when the table is full.
   U32 trackedCount()
   {
      return U32(ledger().hosts.size());
   }

   // Shares still held keep their serials and are entered anew at their next charge or takeOver.
   // The serial counter is not reset, so new shares do not get the numbers of those older ones.
   void clear()
   {
      ledger().hosts.clear();
      ledger().held.clear();
   }
}

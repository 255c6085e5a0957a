#include "console/hostLedger.h"

#include "platform/platform.h"
#include "platform/platformString.h"

#include <cstring>
#include <unordered_map>

namespace
{
   struct CostState
   {
      F64 credit = 0.0;
      U32 time = 0;           // frame clock of the credit
      U32 wholeAt = 0;        // when the credit is back to the whole burst
      U32 barredUntil = 0;
      bool barred = false;
      bool used = false;
   };

   struct HostEntry
   {
      CostState costs[HostLedger::CostCount];
   };

   struct CostRule
   {
      const char* reason;
      bool bars;
   };

   const CostRule kRules[HostLedger::CostCount] = {
      {"Too many events sent", true},
      {"Too many events sent", true},
      {"Too many connection attempts from this address", false},
      {"Too many telnet connections; try again later.", false},
      {"Too many console lines caused", true},
   };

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

   HostTable& table()
   {
      static auto* hosts = new HostTable;
      return *hosts;
   }

   // Signed distance between two frame clock readings.
   S32 since(U32 now, U32 then)
   {
      return S32(now - then);
   }

   bool isWhole(const HostEntry& entry, U32 now)
   {
      for (const CostState& cost : entry.costs)
         if (cost.used && (since(now, cost.wholeAt) < 0 || (cost.barred && since(now, cost.barredUntil) < 0)))
            return false;
      return true;
   }

   // How far from whole an entry is: the latest time one of its costs is.
   S32 distanceFromWhole(const HostEntry& entry, U32 now)
   {
      S32 farthest = 0;
      for (const CostState& cost : entry.costs)
         if (cost.used && since(cost.wholeAt, now) > farthest)
            farthest = since(cost.wholeAt, now);
      return farthest;
   }

   // Makes room for one more host: the hosts that are as good as new go;
   // when none is, the one nearest to it.
   void makeRoom(HostTable& hosts, U32 now)
   {
      for (auto i = hosts.begin(); i != hosts.end();)
      {
         if (isWhole(i->second, now))
            i = hosts.erase(i);
         else
            ++i;
      }
      if (hosts.size() < HostLedger::TrackedHosts)
         return;
      auto nearest = hosts.begin();
      S32 nearestDistance = distanceFromWhole(nearest->second, now);
      for (auto i = hosts.begin(); i != hosts.end(); ++i)
      {
         S32 distance = distanceFromWhole(i->second, now);
         if (distance < nearestDistance)
         {
            nearest = i;
            nearestDistance = distance;
         }
      }
      hosts.erase(nearest);
   }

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
      if (state.credit > capacity)
         state.credit = capacity;
      state.time = now;
   }

   U32 timeToWhole(const CostState& state, const HostLedger::Allowance& allowance, U32 now)
   {
      F64 missing = capacityOf(allowance) - state.credit;
      if (missing <= 0.0 || allowance.perSecond <= 0.0)
         return now;
      F64 ms = missing / allowance.perSecond * 1000.0;
      if (ms > 3600000.0)
         ms = 3600000.0;
      return now + U32(ms) + 1;
   }
}

namespace HostLedger
{
   bool charge(const TransportAddress& host, Cost cost, const Allowance& allowance, F64 amount)
   {
      if (cost < 0 || cost >= CostCount)
         return true;
      U32 now = Platform::getFrameClockMs();
      HostTable& hosts = table();
      HostKey key = keyOf(host);
      auto found = hosts.find(key);
      if (found == hosts.end())
      {
         if (hosts.size() >= TrackedHosts)
            makeRoom(hosts, now);
         found = hosts.emplace(key, HostEntry()).first;
      }
      HostEntry& entry = found->second;
      for (CostState& other : entry.costs)
         if (other.barred && since(now, other.barredUntil) >= 0)
            other.barred = false;
      CostState& state = entry.costs[cost];
      refill(state, allowance, now);
      bool barred = false;
      for (const CostState& other : entry.costs)
         barred = barred || other.barred;
      bool granted = !barred && state.credit >= amount;
      if (granted)
         state.credit -= amount;
      else if (!barred && kRules[cost].bars)
      {
         state.barred = true;
         state.barredUntil = timeToWhole(state, allowance, now);
      }
      state.wholeAt = timeToWhole(state, allowance, now);
      return granted;
   }

   F64 spent(const TransportAddress& host, Cost cost, const Allowance& allowance)
   {
      if (cost < 0 || cost >= CostCount)
         return 0.0;
      HostTable& hosts = table();
      auto found = hosts.find(keyOf(host));
      if (found == hosts.end() || !found->second.costs[cost].used)
         return 0.0;
      CostState state = found->second.costs[cost];
      refill(state, allowance, Platform::getFrameClockMs());
      F64 used = capacityOf(allowance) - state.credit;
      return used > 0.0 ? used : 0.0;
   }

   const char* barredReason(const TransportAddress& host)
   {
      HostTable& hosts = table();
      if (hosts.empty())
         return nullptr;
      auto found = hosts.find(keyOf(host));
      if (found == hosts.end())
         return nullptr;
      U32 now = Platform::getFrameClockMs();
      for (U32 i = 0; i < CostCount; i++)
      {
         const CostState& state = found->second.costs[i];
         if (state.barred && since(now, state.barredUntil) < 0)
            return kRules[i].reason;
      }
      return nullptr;
   }

   const char* reasonFor(Cost cost)
   {
      return cost >= 0 && cost < CostCount ? kRules[cost].reason : "";
   }

   bool costBars(Cost cost)
   {
      return cost >= 0 && cost < CostCount && kRules[cost].bars;
   }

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

   U32 trackedCount()
   {
      return U32(table().size());
   }

   void clear()
   {
      table().clear();
   }
}

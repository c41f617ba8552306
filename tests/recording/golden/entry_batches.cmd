#
# KQInitialization
#
init
#
# KQBeginBulkEntryTransaction
#
bbet
#
# KQCreateEntry
#
ce
Orders
3
8
4
Shelf
536870913
2
7
7
6
2
#
# KQGetServerInfo
#
gsi
7
55
140
139
4
246
305
333
#
# KQSetEntry
#
se
Orders
1
000000000000001
1
536870913
2
5
0
0
#
# KQDeleteEntry
#
de
Orders
1
000000000000099
0
#
# KQEndBulkEntryTransaction
#
ebet
1
#
# KQGetMultipleEntries
#
gme
Orders
2
1
000000000000001
1
000000000000099
2
8
536870913
#
# KQGetListEntryBlocks
#
gleb
Orders
4
2
1
536870913
2
2
3
1
8
10
 
0
0
0
0
T
T
F
#
# KQGetEntryStatistics
#
stat
Orders
0
1
536870913
2
1
7
#
# KQGetEntryStatistics
#
stat
Orders
4
2
1
536870913
2
2
3

1
0
#
# KQTermination
#
term

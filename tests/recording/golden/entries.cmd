#
# KQInitialization
#
init
#
# KQCreateEntry
#
ce
Orders
6
8
4
Twelve chairs
536870913
2
12
7
6
1
15
4
1700000000Demo1700000100Ann
536870915
5
1700000000Democalled back1700000100Annclosed
536870914
11
notes.txt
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
# KQGetEntry
#
ge
Orders
1
000000000000001
4
8
15
536870915
536870914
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
14
0
0
#
# KQMergeEntry
#
me
Orders
2
8
4
Two desks
15
4
no history
2
0
0
#
# KQGetEntry
#
ge
Orders
1
000000000000002
1
15
#
# KQServiceEntry
#
sve
Orders
1
000000000000001
1
536870913
2
14
1
536870913
#
# KQSetGetEntry
#
sge
Orders
1
000000000000001
1
536870913
2
14
0
0
1
536870913
#
# KQGetListEntry
#
gle
Orders
4
2
1
536870913
2
2
10
0
1
536870913
1
0
10
T
F
#
# KQGetListEntryWithFields
#
glewf
Orders
4
2
1
536870913
2
2
10
1
536870913
10
 
0
0
0
F
F
#
# KQGetOneEntryWithFields
#
goewf
Orders
4
2
1
536870913
2
2
10
1
536870913
10
 
0
T
F
#
# LogGetListEntryWithMultiSchemaFields
#
glewmsf

0
2
O
536870913
0
O
8
0
0
0
T
F
#
# KQGetEntryBLOB
#
geb
Orders
1
000000000000001
536870914
<Call was made with memory buffer>
#
# KQDeleteEntry
#
de
Orders
1
000000000000001
0
#
# KQTermination
#
term

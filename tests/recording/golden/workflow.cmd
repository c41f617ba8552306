#
# KQInitialization
#
init
#
# KQCreateFilter
#
cf
Route
10
1
1
Orders
3
1
4
1
1
7
2
2
1
2
2
2
10000
Closed orders stay closed
3
route.log
1
4
1
8
1
4
routed


routes orders
Demo

1
90001
4
blue
1
OnError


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
# KQGetFilter
#
gf
Route
#
# KQSetFilter
#
sf
Route
T
Dispatch
T
20
0
F
F
T
0
F
F
F
F
F
F
F
F
F


#
# KQDeleteFilter
#
df
Dispatch
0


#
# KQCreateActiveLink
#
cal
Close
5
1
1
Orders
2
0
3
2
536870920
0
1
4
1
1
7
2
2
1
2
4
0
10001
Order closed
T
3
notify-desk $8$
1
12
T
closes an order
Demo

0
0



#
# KQGetActiveLink
#
gal
Close
#
# KQSetActiveLink
#
sal
Close
F
F
0
F
T
1
3
T
1
F
F
F
F
F
F
F
F
F
F
F
F


#
# KQDeleteActiveLink
#
dal
Close
0


#
# KQCreateContainer
#
cco
Desk
2
0
1
3
2
1
5
1
2
Orders
Desk tools
What the order desk uses
1
2
Routing
the routing filter
5
0
Route
Handbook
how orders are handled
32
1
1
0
https://example.com/handbook
T
for the order desk
Demo

0


#
# KQGetContainer
#
gco
Desk
0
#
# KQSetContainer
#
sco
Desk
F
F
F
F
T
Desk kit
F
F
F
F
F
F
F


#
# KQDeleteContainer
#
dco
Desk
0


#
# KQTermination
#
term

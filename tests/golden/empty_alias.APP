


         мммммммммммммммммм       мммммм    мммммммммм        мммммммммм      
        АБВллллллллллллллллл     АБВллллл    пАБВллллллм    мАБВллллллп       
        пАБВлллллллллллллллл      пппппп       пАБВллллллммАБВллллллп         
                  АБВллллллл      мммммм         пАБВлллллллллллллп           
                  АБВллллллл     АБВллллл          пАБВлллллллллп             
       ммммммм    АБВллллллл     АБВллллл            АБВллллллл               
      АБВлллллл   АБВллллллл     АБВллллл          мАБВлллллллллм             
      АБВллллллмммАБВллллллл     АБВллллл        мАБВлллллллллллллм           
      АБВллллллллллллллллллл     АБВллллл      мАБВллллллппАБВллллллм         
      пАБВлллллллллллллллллп     АБВллллл    мАБВллллллп    пАБВллллллм       
        пппппппппппппппппп        пппппп    пппппппппп        пппппппппп      
                     Application Generator v2.0
                          Written by Vorlen



 Upload this Application to: 

           The Ember Vault +1 555-010-0142

                      Alias: GUEST
                   Password: WYV  


 If you want your application to recieve any SERIOUS consideration,
    Include some of your work.. The more the better!

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў

              Alias:  
          Real Name:  Pat Example
       Phone Number:  555-010-0199
        Data Number:  555-010-0123
        City, State:  Springfield, ST


      Computer Type:  80486dx
      Graphics Card:  SVGA
         Sound Card:  GUS
        Modem Speed:  14.4k

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў

User References:

                  1:  Kestrel
                  2:  
                  3:  

Board References:

                  1:  Dusty Attic (555)
                  2:  
                  3:  

Affiliations:

                  1:  
                  2:  
                  3:  

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў


ANSi Application to JiX

 can shade.

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў



VGA Application to JiX

 can do VGA.

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў



Coding Application to JiX

 can use Pascal.
 can do sound.

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў



Lit. Application to JiX

 writes:
Lyrics



ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў



Courier Application to JiX

 calls:
555



ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў



 runs a board called Nowhere.
Board Number is  and the NUP is .

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў



Notes:






ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў

                     Application Generator v2.0
                          Written by Vorlen

